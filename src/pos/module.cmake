# The administrator password is kept as an Argon2id hash made by libsodium.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TL_SODIUM REQUIRED IMPORTED_TARGET libsodium)
target_link_libraries(tl_pos PUBLIC PkgConfig::TL_SODIUM)

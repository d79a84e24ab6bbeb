# The evaluator benchmark runs Lua 5.4 side by side.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LUA54 REQUIRED IMPORTED_TARGET lua5.4)
target_link_libraries(bench_lang_expr PRIVATE PkgConfig::LUA54)

# The record engine benchmark runs SQLite side by side.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
target_link_libraries(bench_data_sqlite PRIVATE PkgConfig::SQLITE3)

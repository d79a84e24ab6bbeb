# The sales bench runs the programs of this build on a copy of the demo shop.
target_compile_definitions(bench_pos_sales PRIVATE TL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                                   TL_BINARY_DIR="${PROJECT_BINARY_DIR}")

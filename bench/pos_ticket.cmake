# The ticket bench sells on a copy of the demo shop of this source tree.
target_compile_definitions(bench_pos_ticket PRIVATE TL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")

# The connection tests run the stand-in core beside the test program, and the
# latency tests load it from a variant folder (the variant rules are in
# tests/engine/extra.cmake).
add_dependencies(test_connection vexcore vexcore_test_hooks)
target_compile_definitions(test_connection PRIVATE VEXCORE_VARIANTS_DIR="${VEXCORE_VARIANTS_DIR}")
# Its cores search free ports from 22080 up, a range of its own, so that it
# runs beside the other programs that start cores.
set_property(TEST connection APPEND PROPERTY ENVIRONMENT SOLVANE_TEST_FIRST_CORE_PORT=22080)

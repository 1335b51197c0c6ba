# The connection tests run the stand-in core beside the test program, and the
# latency tests load it from a variant folder (the variant rules are in
# tests/engine/extra.cmake).
add_dependencies(test_connection vexcore vexcore_test_hooks)
target_compile_definitions(test_connection PRIVATE VEXCORE_VARIANTS_DIR="${VEXCORE_VARIANTS_DIR}")
# Ports from 21080 up, shared with the engine tests (see there).
set_tests_properties(connection PROPERTIES RESOURCE_LOCK core_ports)

# The free-mode tests run the stand-in core (its test-hooks build, from the
# variant folder of tests/engine/extra.cmake) on the core's loopback ports.
add_dependencies(test_free_mode vexcore vexcore_test_hooks)
target_compile_definitions(test_free_mode PRIVATE VEXCORE_VARIANTS_DIR="${VEXCORE_VARIANTS_DIR}")
set_tests_properties(free_mode PROPERTIES RESOURCE_LOCK core_ports)

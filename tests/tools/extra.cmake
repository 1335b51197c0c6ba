# The tools tests talk to the scripted HTTP(S) peer of the transport tests and
# connect the stand-in core, as the core's own tests do.
target_sources(test_tools PRIVATE ${PROJECT_SOURCE_DIR}/tests/net/http_test_peer.cpp)
target_include_directories(test_tools PRIVATE ${PROJECT_SOURCE_DIR}/tests/net ${PROJECT_SOURCE_DIR}/tests/shell)
add_dependencies(test_tools vexcore)
# Its cores search free ports from 24080 up, a range of its own, so that it
# runs beside the other programs that start cores.
set_property(TEST tools APPEND PROPERTY ENVIRONMENT SOLVANE_TEST_FIRST_CORE_PORT=24080)

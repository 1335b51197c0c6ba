# The tools tests talk to the scripted HTTP(S) peer of the transport tests and
# connect the stand-in core, as the core's own tests do.
target_sources(test_tools PRIVATE ${PROJECT_SOURCE_DIR}/tests/net/http_test_peer.cpp)
target_include_directories(test_tools PRIVATE ${PROJECT_SOURCE_DIR}/tests/net ${PROJECT_SOURCE_DIR}/tests/shell)
add_dependencies(test_tools vexcore)
# The speed test through the core picks core ports from 21080 up (see the engine tests).
set_tests_properties(tools PROPERTIES RESOURCE_LOCK core_ports)

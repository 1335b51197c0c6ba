# The latency benchmark loads the stand-in core from beside the program.
add_dependencies(latency_batch_stall vexcore)
# The node protocol benchmark starts real servers with the tests' helper.
add_dependencies(core_relay vexcore)
add_dependencies(node_protocols_bench vexcore)
target_sources(node_protocols_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/node_servers.cpp)

# The host tests link the host's code and start a helper program that runs it
# in a process of its own.
add_executable(host_test_helper ${CMAKE_CURRENT_LIST_DIR}/../fixtures/host_helper/main.cpp)
target_link_libraries(host_test_helper PRIVATE solvane_host)

target_link_libraries(test_host PRIVATE solvane_host)
add_dependencies(test_host host_test_helper)
target_compile_definitions(test_host PRIVATE HOST_TEST_HELPER="$<TARGET_FILE:host_test_helper>")

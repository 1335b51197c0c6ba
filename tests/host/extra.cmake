# The host's code (all of host/ but its main) for the host tests and their
# helper program, which runs it in a process of its own.
file(GLOB SOLVANE_HOST_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/host/*.cpp ${PROJECT_SOURCE_DIR}/host/*.h)
list(FILTER SOLVANE_HOST_SOURCES EXCLUDE REGEX "/host/main\\.cpp$")
add_library(solvane_host_lib STATIC ${SOLVANE_HOST_SOURCES})
target_include_directories(solvane_host_lib PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(solvane_host_lib PUBLIC App solvane_options)

add_executable(host_test_helper ${CMAKE_CURRENT_LIST_DIR}/../fixtures/host_helper/main.cpp)
target_link_libraries(host_test_helper PRIVATE solvane_host_lib)

target_link_libraries(test_host PRIVATE solvane_host_lib)
add_dependencies(test_host host_test_helper)
target_compile_definitions(test_host PRIVATE HOST_TEST_HELPER="$<TARGET_FILE:host_test_helper>")

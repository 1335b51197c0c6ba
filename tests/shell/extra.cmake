# The shell's tests reach the fake panel through the shared query test
# environment, connect the stand-in core beside the test program on the core's
# ports, and run the real program under Xvfb with its shipped icon.
add_dependencies(test_shell vexcore Solvane solvane_app_icons)
# Its cores search free ports from 23080 up, a range of its own, so that it
# runs beside the other programs that start cores.
set_property(TEST shell APPEND PROPERTY ENVIRONMENT SOLVANE_TEST_FIRST_CORE_PORT=23080)

# The screenshots of the shell in the real main window come from a program of
# their own, run on a private X server.
add_executable(shell_screenshot_host ${PROJECT_SOURCE_DIR}/tests/fixtures/shell_screenshot_host/main.cpp)
target_link_libraries(shell_screenshot_host PRIVATE solvane_test_support)
# Test code like the test programs, so it takes their precompiled headers.
set_target_properties(shell_screenshot_host PROPERTIES SOLVANE_ASAN_ONLY ON)
if(SOLVANE_PCH)
    target_precompile_headers(shell_screenshot_host REUSE_FROM solvane_test_support)
endif()
add_dependencies(test_shell shell_screenshot_host)
target_compile_definitions(test_shell PRIVATE SHELL_SCREENSHOT_HOST="$<TARGET_FILE:shell_screenshot_host>")

# The history test kills a program of its own while it writes the history.
add_executable(history_writer ${PROJECT_SOURCE_DIR}/tests/fixtures/history_writer/main.cpp)
target_link_libraries(history_writer PRIVATE App solvane_options)
add_dependencies(test_settings history_writer)
target_compile_definitions(test_settings PRIVATE HISTORY_WRITER="$<TARGET_FILE:history_writer>")

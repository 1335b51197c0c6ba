# The tray tests run the stand-in core on the core's ports, the update check
# against the fake panel (through the panel tests' environment), and the real
# program under Xvfb with its shipped icon.
add_dependencies(test_tray vexcore Solvane solvane_app_icons)
target_sources(test_tray PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../panel/query_test_env.cpp)
target_include_directories(test_tray PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../panel)
set_tests_properties(tray PROPERTIES RESOURCE_LOCK core_ports)

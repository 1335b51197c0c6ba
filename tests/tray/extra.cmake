# The tray tests run the stand-in core on the core's ports, the update check
# against the fake panel (through the shared query test environment), and the real
# program under Xvfb with its shipped icon.
add_dependencies(test_tray vexcore Solvane solvane_app_icons)
set_tests_properties(tray PROPERTIES RESOURCE_LOCK core_ports)

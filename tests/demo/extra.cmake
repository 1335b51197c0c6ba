# The demo test runs the real program and the stand-in core on the core's ports
# against the demo provider of scripts/run-app.sh, under a private X server.
add_dependencies(test_demo vexcore Solvane)
set_tests_properties(demo PROPERTIES RESOURCE_LOCK core_ports)

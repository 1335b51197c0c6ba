# The demo test runs the real program and the stand-in core on the core's ports
# against the demo provider of scripts/run-app.sh, under a private X server.
add_dependencies(test_demo vexcore Solvane)
# Its cores search free ports from 25080 up, a range of its own, so that it
# runs beside the other programs that start cores.
set_property(TEST demo APPEND PROPERTY ENVIRONMENT SOLVANE_TEST_FIRST_CORE_PORT=25080)

# The controller tests run the stand-in core that sits beside the test program.
add_dependencies(test_connection vexcore)

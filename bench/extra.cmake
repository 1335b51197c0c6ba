# The latency benchmark loads the stand-in core from beside the program.
add_dependencies(latency_batch_stall vexcore)

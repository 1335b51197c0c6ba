# The generator's checks of the data file are exercised with the interpreter the build uses.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
target_compile_definitions(test_l10n PRIVATE SOLVANE_PYTHON3="${Python3_EXECUTABLE}")

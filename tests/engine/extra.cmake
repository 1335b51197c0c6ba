# The stand-in core, loaded at run time by the engine tests, and builds of it
# whose C interface differs, for the bindings' edge cases. Each variant is
# named libvexcore.so in a folder of its own (VEXCORE_VARIANTS_DIR, set in
# tests/CMakeLists.txt). Variants carry no soname: a load by the bare file name
# must never be answered with a variant that happens to be loaded already.
add_dependencies(test_engine vexcore)

foreach(variant IN ITEMS without_last_error without_skein_switch state_two null_version test_hooks)
    string(TOUPPER ${variant} definition)
    add_library(vexcore_${variant} SHARED ${PROJECT_SOURCE_DIR}/vexcore/c_api.cpp)
    target_compile_definitions(vexcore_${variant} PRIVATE VEXCORE_${definition})
    target_link_libraries(vexcore_${variant} PRIVATE vexcore_objects)
    set_target_properties(vexcore_${variant} PROPERTIES
        OUTPUT_NAME vexcore
        NO_SONAME ON
        CXX_VISIBILITY_PRESET hidden
        AUTOMOC OFF
        LIBRARY_OUTPUT_DIRECTORY ${VEXCORE_VARIANTS_DIR}/${variant})
    add_dependencies(test_engine vexcore_${variant})
endforeach()
target_compile_definitions(test_engine PRIVATE VEXCORE_VARIANTS_DIR="${VEXCORE_VARIANTS_DIR}")

# The core picks its ports from 21080 up; two programs starting cores there at
# once could both find the same port free, so the engine tests and the
# benchmarks that start cores take turns (the other programs that start cores
# search ranges of their own, set through SOLVANE_TEST_FIRST_CORE_PORT).
set_tests_properties(engine PROPERTIES RESOURCE_LOCK core_ports)

# The latency benchmark loads the stand-in core from beside the program.
add_dependencies(latency_batch_stall vexcore)
# The node protocol benchmarks start real servers with the tests' helper.
add_dependencies(core_relay vexcore)
add_dependencies(node_protocols_bench vexcore)
foreach(name IN ITEMS node_protocols_bench latency_batch_stall)
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/node_servers.cpp)
endforeach()
# The core picks its ports from 21080 up, as the tests' cores do.
set_tests_properties(bench_core_relay bench_node_protocols_bench bench_latency_batch_stall PROPERTIES
    RESOURCE_LOCK core_ports)

# The latency probe asks a loopback server through the nodes only where the
# core reads the tests' settings, which a release core ignores: there the
# benchmark gets a core that reads them (the release objects, with the settings
# read), in a folder of its own beside the benchmark, where the program looks.
if(CMAKE_BUILD_TYPE STREQUAL "Release")
    set(probe_dir ${CMAKE_BINARY_DIR}/bin/loopback_probe)
    add_library(vexcore_loopback_probe SHARED
        ${PROJECT_SOURCE_DIR}/vexcore/c_api.cpp ${PROJECT_SOURCE_DIR}/vexcore/test_settings.cpp
        "$<FILTER:$<TARGET_OBJECTS:vexcore_objects>,EXCLUDE,/test_settings\\.cpp\\.o$>")
    target_compile_definitions(vexcore_loopback_probe PRIVATE VEXCORE_TEST_SETTINGS)
    target_link_libraries(vexcore_loopback_probe PRIVATE
        "$<TARGET_PROPERTY:vexcore_objects,INTERFACE_LINK_LIBRARIES>")
    set_target_properties(vexcore_loopback_probe PROPERTIES
        OUTPUT_NAME vexcore NO_SONAME ON CXX_VISIBILITY_PRESET hidden AUTOMOC OFF
        LIBRARY_OUTPUT_DIRECTORY ${probe_dir})
    set_target_properties(latency_batch_stall PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${probe_dir})
    add_dependencies(latency_batch_stall vexcore_loopback_probe)
endif()

# Start-up to the first window, beside a minimal Qt Widgets program: neither
# links the application; the baseline is built the same way in every
# configuration, optimised and without sanitizers.
find_package(X11 REQUIRED)
add_executable(startup_to_window ${CMAKE_CURRENT_SOURCE_DIR}/startup/startup_to_window.cpp)
target_link_libraries(startup_to_window PRIVATE X11::X11 solvane_options)
add_executable(minimal_qt_window ${CMAKE_CURRENT_SOURCE_DIR}/startup/minimal_qt_window.cpp)
target_link_libraries(minimal_qt_window PRIVATE Qt6::Widgets)
target_compile_options(minimal_qt_window PRIVATE -O2)
add_dependencies(startup_to_window Solvane minimal_qt_window)
solvane_bench_smoke_test(startup_to_window)
# Without Xvfb it measures nothing and says so.
set_tests_properties(bench_startup_to_window PROPERTIES SKIP_RETURN_CODE 77)

# The codec benchmark's baseline runs the same steps on OpenSSL itself.
target_link_libraries(query_codec_bench PRIVATE OpenSSL::Crypto)

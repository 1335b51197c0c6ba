# The stand-in core's readers of what nodes and clients send: its stream
# layers over a scripted node, and the inbound request parsers. They build
# from the core's own sources (plain C++ with Asio, no Qt).
set(CORE_FUZZ_SOURCES
    aead_cipher.cpp digest.cpp http_request_head.cpp layered_stream.cpp shadowsocks_stream.cpp socks_request.cpp
    target_address.cpp trojan_stream.cpp vless_stream.cpp vmess_stream.cpp websocket_stream.cpp)
list(TRANSFORM CORE_FUZZ_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/vexcore/)
add_library(core_fuzz_sources STATIC ${CORE_FUZZ_SOURCES})
target_include_directories(core_fuzz_sources PUBLIC ${PROJECT_SOURCE_DIR}/vexcore)
target_link_libraries(core_fuzz_sources PUBLIC solvane_fuzz_options nlohmann_json::nlohmann_json OpenSSL::SSL
                                               OpenSSL::Crypto Threads::Threads)
set_target_properties(core_fuzz_sources PROPERTIES AUTOMOC OFF)
foreach(name IN ITEMS core_websocket_frames core_shadowsocks_chunks core_vmess_response core_vless_trojan_response
                      core_inbound_requests)
    solvane_add_fuzzer(${name} SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/${name}_fuzz.cpp LIBS core_fuzz_sources)
    set_target_properties(${name} PROPERTIES AUTOMOC OFF)
endforeach()

# The share-link and Clash YAML readers of the proxy engine, and the outbound
# builders over the nodes they give.
set(SUBSCRIPTION_FUZZ_ENGINE_SOURCES
    clash_proxy_mapper.cpp clash_subscription.cpp corvid_outbound.cpp corvid_transport.cpp link_codec.cpp
    node_params.cpp node_values.cpp outbound_builders.cpp outbound_params.cpp proxy_node.cpp share_link_uri.cpp share_links.cpp
    uri_link_parsers.cpp yaml_reader.cpp yaml_text.cpp yaml_view.cpp)
list(TRANSFORM SUBSCRIPTION_FUZZ_ENGINE_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/app/engine/)
solvane_add_fuzzer(subscription_fuzz
    SOURCES
        ${CMAKE_CURRENT_SOURCE_DIR}/subscription_fuzz.cpp
        ${SUBSCRIPTION_FUZZ_ENGINE_SOURCES}
        ${PROJECT_SOURCE_DIR}/app/util/json.cpp
    LIBS Qt6::Core nlohmann_json::nlohmann_json PkgConfig::YAML)
# The engine's files compile in batches, as they do in the application.
solvane_unity(subscription_fuzz)

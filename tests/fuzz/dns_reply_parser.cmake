solvane_add_fuzzer(dns_reply_parser
    SOURCES
        ${CMAKE_CURRENT_SOURCE_DIR}/dns_reply_parser_fuzz.cpp
        ${PROJECT_SOURCE_DIR}/app/net/dns_message.cpp
    LIBS Qt6::Core)

solvane_add_fuzzer(raw_http_response_reader
    SOURCES
        ${CMAKE_CURRENT_SOURCE_DIR}/raw_http_response_reader_fuzz.cpp
        ${PROJECT_SOURCE_DIR}/app/net/raw_http_response.cpp
        ${PROJECT_SOURCE_DIR}/app/net/http_error.cpp
    LIBS Qt6::Core)

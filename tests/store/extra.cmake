# The store's pages talk to the fake panel through the real query client; the
# panel tests' environment sets that up.
target_sources(test_store PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../panel/query_test_env.cpp)

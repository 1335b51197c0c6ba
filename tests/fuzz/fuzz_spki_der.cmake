# The DER reader of RSA public keys and the reader of the stored private-key form.
solvane_add_fuzzer(fuzz_spki_der
    SOURCES
        ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_spki_der.cpp
        ${PROJECT_SOURCE_DIR}/app/security/spki_der.cpp
        ${PROJECT_SOURCE_DIR}/app/security/rsa_key_text.cpp
        ${PROJECT_SOURCE_DIR}/app/security/crypto_encoding.cpp
    LIBS Qt6::Core OpenSSL::Crypto)

// Feeds arbitrary bytes to the raw HTTP/1.1 reply reader and the chunked decoder.
#include "net/http_error.h"
#include "net/raw_http_response.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const solvane::net::RawHttpResponse response = solvane::net::parseRawHttpResponse(bytes);
        if (response.status < 100 || response.status > 999 || response.body.size() > bytes.size())
            std::abort();
    } catch (const solvane::net::HttpError &) {
        // A reply that cannot be read is refused; that is the expected outcome.
    }
    // De-chunking never produces more than it was given.
    if (solvane::net::decodeChunkedBody(bytes).size() > bytes.size())
        std::abort();
    return 0;
}

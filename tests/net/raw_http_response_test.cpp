/*
 * Tests that parseRawHttpResponse turns raw reply bytes into a status, headers and a body. A table
 * of replies, some with damaged chunking, runs through one parameterised test that compares status
 * and body. Replies whose head cannot be read must raise HttpError of kind Protocol instead. A
 * last test checks how header lines become map entries.
 */
#include "net/http_error.h"
#include "net/raw_http_response.h"

#include <gtest/gtest.h>

namespace solvane::net {
namespace {

struct ResponseCase {
    // Becomes the suffix of the test's name, so it must be unique and made of letters and digits.
    const char *name;
    QByteArray bytes;
    int status;
    QByteArray body;
};

class RawResponseParsing : public ::testing::TestWithParam<ResponseCase> {};

TEST_P(RawResponseParsing, ReadsStatusAndBody)
{
    const RawHttpResponse response = parseRawHttpResponse(GetParam().bytes);
    EXPECT_EQ(response.status, GetParam().status);
    EXPECT_EQ(response.body, GetParam().body);
}

// Chunk sizes are hexadecimal: in the cut-short case "10" announces 16 bytes, 7 arrive and are
// kept. The multibyte case splits a character after its first byte, E5, so chunks have to be
// joined as bytes before any decoding. A size that is not hex or overflows ends the body without
// an error.
INSTANTIATE_TEST_SUITE_P(
    Replies, RawResponseParsing,
    ::testing::Values(
        ResponseCase{"Plain", "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\nhello", 200, "hello"},
        ResponseCase{"HttpTwoStatusLine", "HTTP/2 503 Service Unavailable\r\n\r\ndown", 503, "down"},
        ResponseCase{"EmptyBody", "HTTP/1.0 204 No Content\r\n\r\n", 204, ""},
        // Content-Length is not interpreted: everything until the close is the body.
        ResponseCase{"BodyLongerThanContentLength", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nabcdef", 200, "abcdef"},
        ResponseCase{"Chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n",
                     200, "hello world"},
        ResponseCase{"ChunkedWithExtensionsAndTrailer",
                     "HTTP/1.1 200 OK\r\ntransfer-encoding: gzip, Chunked\r\n\r\n"
                     "3;name=value\r\nabc\r\n2 ; x\r\nde\r\n0\r\nX-Trailer: 1\r\n\r\n",
                     200, "abcde"},
        ResponseCase{"ChunkedMultibyteUtf8", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                             "4\r\n\xE4\xBD\xA0\xE5\r\n2\r\n\xA5\xBD\r\n0\r\n\r\n",
                     200, "\xE4\xBD\xA0\xE5\xA5\xBD"},
        ResponseCase{"ChunkCutShortKeepsWhatArrived",
                     "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n10\r\npartial", 200, "abcpartial"},
        ResponseCase{"ChunkSizeNotHex", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\nzz\r\nrest", 200, "abc"},
        ResponseCase{"ChunkSizeOverflow",
                     "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFFFFFFFFF\r\nabc", 200, ""},
        // A later header line replaces an earlier one: the reply is not chunked.
        ResponseCase{"LaterHeaderWins",
                     "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\ntransfer-encoding: identity\r\n\r\n3\r\nabc", 200,
                     "3\r\nabc"}),
    [](const ::testing::TestParamInfo<ResponseCase> &info) { return std::string(info.param.name); });

// The separator is looked for before the status line is read: an empty reply reports the missing
// separator, while "\r\n\r\nbody" has one at offset 0 and fails on its empty status line.
TEST(RawResponseParsing, RepliesWithoutAStatusLineOrSeparatorAreFailures)
{
    const struct {
        QByteArray bytes;
        const char *text;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\nhello", "no header/body separator found"},
        {"", "no header/body separator found"},
        {"\r\n\r\nbody", "malformed status line"},
        {"garbage here\r\n\r\nbody", "malformed status line"},
        {"HTTP/1.1 OK\r\n\r\n", "malformed status line"},
        {"HTTP/1.1 99999999999999 OK\r\n\r\n", "malformed status line"},
        {"<html>HTTP/1.1 200 OK\r\n\r\n", "malformed status line"},
    };
    for (const auto &entry : cases) {
        try {
            parseRawHttpResponse(entry.bytes);
            // Reached when nothing was thrown; the failure is not fatal, so the remaining entries
            // still run.
            ADD_FAILURE() << "accepted: " << entry.bytes.toStdString();
        } catch (const HttpError &error) {
            EXPECT_EQ(error.kind(), HttpErrorKind::Protocol);
            EXPECT_TRUE(error.text().contains(QLatin1String(entry.text))) << error.what();
        }
    }
}

TEST(RawResponseParsing, HeaderNamesAreLowerCasedAndValuesTrimmed)
{
    // The split is at the first colon, so the value "a: b" keeps its own. The line with an empty
    // name and the line without a colon are skipped, which leaves one entry.
    const RawHttpResponse response =
        parseRawHttpResponse("HTTP/1.1 200 OK\r\nX-Thing :  a: b  \r\n: no name\r\nnocolon\r\n\r\n");
    EXPECT_EQ(response.headers.value(QStringLiteral("x-thing")), QStringLiteral("a: b"));
    EXPECT_EQ(response.headers.size(), 1);
}

} // namespace
} // namespace solvane::net

/*
 * Pins down how share-link text and loosely typed JSON values are decoded, using literal inputs
 * and the exact result or refusal expected for each. The early tests cover byte and text decoders,
 * the next ones the readers that take a setting as text, number, list or nested block. Refusal
 * mostly shows as an empty optional, so EXPECT_FALSE there means no value. The last test compares
 * the quick flat-object reader and the bounded parser with the full JSON parser, through fullParse
 * and sameJson.
 */
#include "engine/link_codec.h"
#include "engine/node_values.h"
#include "node_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace solvane;
using namespace solvane::engine;
using test::json;

TEST(LinkCodec, Base64AcceptsBothAlphabetsAndNeedsPadding)
{
    // Both + and - stand for 62, / and _ for 63, so the bits 111110 111111 111110 111111 regroup
    // into the bytes fb ff bf.
    EXPECT_EQ(decodeBase64("+/-_"), std::string("\xfb\xff\xbf", 3));
    EXPECT_EQ(decodeBase64("YWI="), "ab");
    EXPECT_EQ(decodeBase64(""), "");
    EXPECT_FALSE(decodeBase64("YWI"));   // length not a multiple of four
    EXPECT_FALSE(decodeBase64("Y==="));  // three padding signs
    EXPECT_FALSE(decodeBase64("Y=WI"));  // padding inside
    EXPECT_FALSE(decodeBase64("YW I"));
    EXPECT_EQ(decodeUrlSafeBase64("5Lit"), "中");
    // Two characters without padding are accepted here, unlike in decodeBase64. The values 63 and
    // 48 yield the byte 0xff, and the refusal is an exception instead of an empty optional.
    EXPECT_THROW(decodeUrlSafeBase64("_w"), LinkDecodeError); // 0xff is not UTF-8
}

TEST(LinkCodec, PercentDecodingVariants)
{
    EXPECT_EQ(percentDecode("a%2Fb+c"), "a/b+c");
    EXPECT_EQ(percentDecode("%E4%B8%AD"), "中");
    EXPECT_FALSE(percentDecode("100%"));
    EXPECT_FALSE(percentDecode("%4"));
    EXPECT_FALSE(percentDecode("%zz"));
    EXPECT_FALSE(percentDecode("%FF")); // not UTF-8
    EXPECT_EQ(decodeQueryComponent("a+b%20c%zz"), "a b c%zz");
    // When the decoded bytes are not UTF-8 the input comes back whole, so even the plus sign
    // stays. A malformed escape such as %zz above is kept while the text around it is decoded.
    EXPECT_EQ(decodeQueryComponent("%FF+x"), "%FF+x");
    EXPECT_EQ(decodeComponentOr("", "fallback"), "fallback");
    EXPECT_EQ(decodeComponentOr("a+b%20c", "f"), "a+b c");
    // The fallback serves empty text. Here %of is no escape, as o is not a hex digit, and the
    // input is returned as it stands.
    EXPECT_EQ(decodeComponentOr("50%off", "f"), "50%off");
}

TEST(LinkCodec, IntegersAndTrimming)
{
    EXPECT_EQ(parseInteger(" 42 "), 42);
    EXPECT_EQ(parseInteger("+5"), 5);
    EXPECT_EQ(parseInteger("0x1F"), 31);
    EXPECT_EQ(parseInteger("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
    EXPECT_FALSE(parseInteger("9223372036854775808"));
    EXPECT_FALSE(parseInteger("443.0"));
    EXPECT_FALSE(parseInteger(""));
    EXPECT_FALSE(parseInteger("-"));
    EXPECT_EQ(trimText("\xef\xbb\xbf\xc2\xa0 x y\xe3\x80\x80\n"), "x y");
    // Each bracket is closed, so the text is valid JSON and its depth, one past the limit, is what
    // gets it refused.
    EXPECT_FALSE(parseJsonBounded(std::string(kMaxJsonDepth + 1, '[') + std::string(kMaxJsonDepth + 1, ']')));
    EXPECT_TRUE(parseJsonBounded("[\"[[[[\"]"));
}

TEST(NodeValues, TextAndBooleanReaders)
{
    EXPECT_FALSE(asText(util::Json()));
    EXPECT_EQ(asText(json("443")), "443");
    EXPECT_EQ(asText(json("443.0")), "443.0");
    EXPECT_EQ(asText(json("true")), "true");
    EXPECT_EQ(asText(json(R"({"a":[1]})")), R"({"a":[1]})");

    struct { const char *text; std::optional<bool> expected; } flags[] = {
        {"1", true}, {"TRUE", true}, {"Yes", true}, {"on", true}, {"0", false}, {"False", false},
        {"NO", false}, {"off", false}, {"maybe", std::nullopt}, {" true", std::nullopt}, {"", std::nullopt}};
    for (const auto &flag : flags)
        EXPECT_EQ(parseFlexibleBool(std::string(flag.text)), flag.expected) << flag.text;
    EXPECT_FALSE(parseFlexibleBool(std::nullopt));
}

TEST(NodeValues, IntegerReader)
{
    EXPECT_EQ(parseFlexibleInt(json("7")), 7);
    // Fractions are cut towards zero: -3.9 below gives -3, where rounding down would give -4.
    EXPECT_EQ(parseFlexibleInt(json("3.9")), 3);
    EXPECT_EQ(parseFlexibleInt(json("-3.9")), -3);
    EXPECT_EQ(parseFlexibleInt(json(R"("300")")), 300);
    EXPECT_FALSE(parseFlexibleInt(json(R"("3 s")")));
    EXPECT_FALSE(parseFlexibleInt(json("true")));
    EXPECT_FALSE(parseFlexibleInt(json("1e30")));
    EXPECT_FALSE(parseFlexibleInt(util::Json(std::numeric_limits<double>::quiet_NaN())));
    // This is the largest unsigned 64-bit number; a plain cast to a signed one would turn it into
    // -1.
    EXPECT_FALSE(parseFlexibleInt(json("18446744073709551615")));
}

TEST(NodeValues, ListReaders)
{
    EXPECT_EQ(parseStringList(json(R"([" a ", "", 3, null])")), StringList({"a", "3"}));
    EXPECT_EQ(parseStringList(json(R"("a, ,b,")")), StringList({"a", "b"}));
    // When trimming leaves no entry, the answer is no value instead of an empty list.
    EXPECT_FALSE(parseStringList(json(R"(" , ")")));
    EXPECT_FALSE(parseStringList(json("[]")));
    EXPECT_EQ(joinStringList(json(R"([" a ", "", "b"])")), "a,b");
    EXPECT_EQ(joinStringList(json(R"("  h1 , h2 ")")), "h1 , h2");
    EXPECT_FALSE(joinStringList(json(R"("   ")")));

    EXPECT_EQ(parseTextList(std::string(R"([" /p ", ""])")), StringList({"/p"}));
    EXPECT_FALSE(parseTextList(std::string("[]")));
    EXPECT_EQ(parseTextList(std::string("/a, /b")), StringList({"/a", "/b"}));
    // Text that opens like an array but does not parse is read as a comma-separated list, here of
    // one entry. A valid empty array, as above, does not fall back that way.
    EXPECT_EQ(parseTextList(std::string("[broken")), StringList({"[broken"}));
    EXPECT_FALSE(parseTextList(std::string("  ")));
    EXPECT_FALSE(tryDecodeJson(std::string("{x")));
    EXPECT_EQ(tryDecodeJson(std::string("[1]")), json("[1]"));
}

TEST(NodeValues, HandshakeRaceLooksIntoNestedBlocks)
{
    EXPECT_EQ(findHandshakeRace(json(R"({"hr":"300"})")), 300);
    // An unreadable top-level value does not hide the nested one.
    EXPECT_EQ(findHandshakeRace(json(R"({"handshakeRace":"x","reality-opts":{"handshake-race":5}})")), 5);
    EXPECT_EQ(findHandshakeRace(json(R"({"tls-opts":{"hr":7},"realityOpts":{"hr":8}})")), 8);
    EXPECT_FALSE(findHandshakeRace(json(R"({"tlsSettings":"hr"})")));
    EXPECT_FALSE(findHandshakeRace(json("[1]")));
}

TEST(NodeValues, SocketOptions)
{
    // Options from the nested block and from the top level end up in one object under camel-case
    // names, with "yes" read as true and "12" as 12. The empty tcpCongestion is left out.
    EXPECT_EQ(parseSockopt(json(R"({"sockopt":{"tcp_fast_open":"yes","mark":"12","fragment":{"packets":"tlshello","length":"10-20"}},
                                    "tcpNoDelay":"on","interface":"eth0","tcpCongestion":""})")),
              json(R"({"mark":12,"tcpFastOpen":true,"tcpNoDelay":true,"interface":"eth0","fragment":{"packets":"tlshello","length":"10-20"}})"));
    // The nested block wins over the top level: 15 is kept and 99 ignored.
    EXPECT_EQ(parseSockopt(json(R"({"streamSettings":{"so":{"tcpKeepAliveInterval":15}},"tcp_keep_alive_interval":99})")),
              json(R"({"tcpKeepAliveInterval":15})"));
    EXPECT_EQ(parseSockopt(json(R"({"fragmentPackets":"1-3","fragment-interval":5,"bind_addr":"10.0.0.2"})")),
              json(R"({"bindAddr":"10.0.0.2","fragment":{"packets":"1-3","interval":"5"}})"));
    EXPECT_FALSE(parseSockopt(json(R"({"tcpFastOpen":"maybe"})")));
    EXPECT_FALSE(parseSockopt(json(R"({"so":"x"})")));
}

namespace {

// What the full parser answers: none for text that is not JSON.
std::optional<util::Json> fullParse(const std::string &text)
{
    util::Json json = util::Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded())
        return std::nullopt;
    return json;
}

// Equal values of equal types, keys in the same order (unsigned and signed
// integers compare equal otherwise).
bool sameJson(const util::Json &a, const util::Json &b)
{
    if (a.type() != b.type() || a.size() != b.size())
        return false;
    // Arrays and plain values rely on ==, so the strict type check does not reach integers inside
    // an array.
    if (!a.is_object())
        return a == b;
    auto left = a.items().begin();
    auto right = b.items().begin();
    // Testing the end of one side is enough because the sizes were found equal above. Walking both
    // in step is what makes key order count.
    for (; left != a.items().end(); ++left, ++right) {
        if (left.key() != right.key() || !sameJson(left.value(), right.value()))
            return false;
    }
    return true;
}

} // namespace

TEST(FlatJsonObject, AnswersWhatTheFullParserDoesOrLeavesTheTextToIt)
{
    struct Case {
        std::string text;
        bool quick; // the quick reader takes it
    };
    // A row marked false may still be valid JSON: 1.5 and the nested object are, while 0123 and
    // the trailing comma are not. The number 9999999999999999999 is above the signed 64-bit
    // maximum yet fits an unsigned one, so its type is left to the full parser.
    const Case cases[] = {
        {R"({"v":"2","ps":"VM 1","add":"a.example.com","port":443,"aid":0,"tls":"tls"})", true},
        {" \t\r\n{ \"a\" : \"x\" , \"b\":-7 }\n ", true},
        {"{}", true},
        {R"({"a":1,"b":2,"a":"again"})", true}, // a repeated key keeps its place, takes the last value
        {R"({"t":true,"f":false,"n":null,"z":0,"m":-0})", true},
        {R"({"big":999999999999999999,"":""})", true},
        {"{\"name\":\"\xe9\xa6\x99\xe6\xb8\xaf \x7f\"}", true},
        // Left to the full parser: it decides what they are.
        {R"({"big":9999999999999999999})", false},
        {R"({"big":-99999999999999999999})", false},
        {R"({"lead":0123})", false},
        {R"({"real":1.5})", false},
        {R"({"exp":1e3})", false},
        {R"({"esc":"a\"b"})", false},
        {R"({"esc":"\u00e9"})", false},
        {R"({"nested":{"a":1}})", false},
        {R"({"list":[1]})", false},
        {"\xEF\xBB\xBF{\"bom\":1}", false},
        {"{\"bad\":\"\xff\"}", false},
        {"{\"ctl\":\"a\tb\"}", false},
        {R"({"a":1,})", false},
        {R"({"a" 1})", false},
        {R"({"a":1} x)", false},
        {R"({"a":truex})", false},
        {R"({"a":-})", false},
        {R"({"a":1)", false},
        {R"(["a"])", false},
        {R"("a")", false},
        {"", false},
    };
    for (const Case &c : cases) {
        const std::optional<util::Json> quick = engine::readFlatJsonObject(c.text);
        const std::optional<util::Json> full = fullParse(c.text);
        EXPECT_EQ(quick.has_value(), c.quick) << c.text;
        if (quick) {
            // Stops the test on failure, since the next line dereferences full.
            ASSERT_TRUE(full) << c.text;
            EXPECT_TRUE(sameJson(*quick, *full)) << c.text << " read as " << quick->dump();
        }
        // The bounded parser answers the full parser's answer either way.
        const std::optional<util::Json> bounded = engine::parseJsonBounded(c.text);
        ASSERT_EQ(bounded.has_value(), full.has_value()) << c.text;
        if (bounded) {
            EXPECT_TRUE(sameJson(*bounded, *full)) << c.text;
        }
    }
}

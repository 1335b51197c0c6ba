/*
 * Pins how node parameters are written, changed and read back as JSON text. A writer takes keys
 * one at a time and finish() hands over the result, which has to match, byte for byte, the dump of
 * a JSON tree filled in the same order. The later tests feed share links through parseVmessLink
 * and check that the parameters kept in a node's extra field hold the link's whole object and
 * survive a round trip through stored JSON.
 */
#include "engine/node_params.h"
#include "engine/proxy_node.h"
#include "engine/share_links.h"
#include "node_test_util.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

using namespace solvane;
using namespace solvane::engine;
using test::json;

namespace {

// Goes through std::string so that the text compares directly with dump() and with raw string
// literals.
std::string writtenText(const NodeParams &params) { return params.text().toStdString(); }

} // namespace

TEST(NodeParams, WriterTextIsTheDumpOfTheSameTree)
{
    const std::string awkward = std::string("q\"b\\s/\b\f\n\r\t") + '\x01' + '\x1f' + "\x7f 香港 ✓";
    const util::Json nested = json(R"({"list":[1,"two",null,2.5],"map":{"k":"v"}})");
    NodeParamsWriter writer;
    // The integers sit at both ends of their ranges, and 443.0 has to keep its fraction in the
    // text instead of turning into 443.
    writer.setText("text", awkward)
        .setText(awkward, "key with escapes")
        .setInteger("negative", std::numeric_limits<std::int64_t>::min())
        .setJson("unsigned", util::Json(std::numeric_limits<std::uint64_t>::max()))
        .setJson("real", util::Json(443.0))
        .setBool("flag", false)
        .setNull("nothing")
        .setJson("nested", nested)
        .setText("", "");
    // Filled in the writer's order, because the comparison of the texts covers the order of keys
    // as well.
    util::Json tree = util::Json::object();
    tree["text"] = awkward;
    tree[awkward] = "key with escapes";
    tree["negative"] = std::numeric_limits<std::int64_t>::min();
    tree["unsigned"] = std::numeric_limits<std::uint64_t>::max();
    tree["real"] = 443.0;
    tree["flag"] = false;
    tree["nothing"] = nullptr;
    tree["nested"] = nested;
    tree[""] = "";

    const NodeParams params = writer.finish();
    EXPECT_EQ(writtenText(params), tree.dump());
    EXPECT_EQ(params.toJson(), tree);
    EXPECT_EQ(params, NodeParams(tree));
    EXPECT_EQ(params.at("real"), util::Json(443.0));
    EXPECT_THROW((void)params.at("absent"), util::Json::out_of_range);
}

// Setting a key again replaces its value where it stands, so keys behind it shift whenever the
// length changes. Here b grows, a shrinks from three characters ("1" with quotes) to one, c
// becomes empty and b shrinks again.
TEST(NodeParams, ASetKeyKeepsItsPlaceAndTheKeysAfterItStayReadable)
{
    NodeParamsWriter writer;
    writer.setText("a", "1").setText("b", "2").setText("c", "3");
    writer.setText("b", "a much longer value than before");
    writer.setInteger("a", 7);
    writer.setText("c", "");
    writer.setText("b", "x");
    writer.setBool("d", true);
    // writtenValue gives the raw JSON text, so an empty string reads as two quotes. Finding c
    // after all those shifts shows that its recorded position moved along.
    EXPECT_EQ(writer.writtenValue("c"), R"("")");
    EXPECT_EQ(writer.writtenValue("a"), "7");
    EXPECT_FALSE(writer.writtenValue("e"));
    EXPECT_EQ(writtenText(writer.finish()), R"({"a":7,"b":"x","c":"","d":true})");
    EXPECT_TRUE(writer.finish().isEmpty()) << "finish leaves the writer empty";

    // A writer started from a tree follows the same rule: y turns from an array into a string in
    // its old place, and the new key w goes last.
    NodeParamsWriter fromTree(json(R"({"x":1,"y":[2],"z":"3"})"));
    fromTree.setText("y", "two").setText("w", "4");
    EXPECT_EQ(writtenText(fromTree.finish()), R"({"x":1,"y":"two","z":"3","w":"4"})");
}

// Null, a bare string and an array have no keys to keep, so they count as no parameters and equal
// a default NodeParams.
TEST(NodeParams, EmptyAndNonObjectTreesGiveTheEmptyObject)
{
    for (const util::Json &tree : {util::Json::object(), util::Json(), util::Json("text"), json("[1,2]")}) {
        const NodeParams params(tree);
        EXPECT_TRUE(params.isEmpty()) << tree;
        EXPECT_EQ(params, NodeParams());
        EXPECT_EQ(params.text(), "{}");
        EXPECT_EQ(params.toJson(), util::Json::object());
    }
    EXPECT_TRUE(NodeParamsWriter().finish().isEmpty());
}

// Two writers hold unfinished text while a third is created, finished and destroyed, and they
// finish in the reverse of their order of creation. A text buffer shared within the thread would
// show up as one writer's value in another's result.
TEST(NodeParams, WritersOnOneThreadDoNotShareTheirText)
{
    NodeParamsWriter first(64);
    NodeParamsWriter second(64);
    first.setText("k", "first");
    second.setText("k", "second");
    {
        NodeParamsWriter inner;
        inner.setText("k", "inner");
        EXPECT_EQ(writtenText(inner.finish()), R"({"k":"inner"})");
    }
    first.setBool("more", true);
    EXPECT_EQ(writtenText(second.finish()), R"({"k":"second"})");
    EXPECT_EQ(writtenText(first.finish()), R"({"k":"first","more":true})");
}

TEST(NodeParams, VmessObjectsGiveTheSameParametersWithOrWithoutTheQuickReader)
{
    // The second object of each pair holds an escape, which the quick reader
    // leaves to the full parser; apart from that value both must read alike.
    const std::string objects[][2] = {
        {R"({"ps":"a","add":"h","port":443,"id":"u","aid":"0","net":"ws","host":" c ","tls":"tls","x":"1"})",
         R"({"ps":"a","add":"h","port":443,"id":"u","aid":"0","net":"ws","host":" c ","tls":"tls","x":"\u0031"})"},
        {R"({"ps":"b","port":"80","net":"grpc","path":"svc","multiMode":true,"host":7,"sni":null,"x":"1","ps":"c"})",
         R"({"ps":"b","port":"80","net":"grpc","path":"svc","multiMode":true,"host":7,"sni":null,"x":"\u0031",)"
         R"("ps":"c"})"},
        {R"({"aid":-0,"scy":"none","fp":false,"alpn":12345678901234,"mode":"","x":"1"})",
         R"({"aid":-0,"scy":"none","fp":false,"alpn":12345678901234,"mode":"","x":"\u0031"})"},
    };
    // The pairs carry input on which two readers could part: a key given twice, a port as a
    // string, a number as host, null, -0 and a 14-digit integer.
    for (const auto &pair : objects) {
        const ProxyNode quick = parseVmessLink(test::vmessLink(pair[0]));
        const ProxyNode full = parseVmessLink(test::vmessLink(pair[1]));
        EXPECT_EQ(test::nodeFields(quick), test::nodeFields(full)) << pair[0];
        EXPECT_EQ(quick, full) << pair[0];
    }
}

TEST(NodeParams, NodeJsonKeepsTheParametersAsWritten)
{
    const std::string object = R"({"ps":"n","add":"h","port":1,"z":1.5,"a":[1,{"b":null}],"tls":"tls"})";
    const ProxyNode node = parseVmessLink(test::vmessLink(object));
    const util::Json stored = node.toJson();
    EXPECT_EQ(stored["extra"].dump(), writtenText(node.extra));
    EXPECT_EQ(stored["extra"], util::Json::parse(object));
    // Dumped and parsed again, so the comparison covers what a stored text can carry and not just
    // the tree in memory.
    const std::optional<ProxyNode> read = ProxyNode::fromJson(util::Json::parse(stored.dump()));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, node);
}

/*
 * Pins how a text is sorted into plain text, Markdown or HTML, and how RichContentDetector
 * remembers the answer. The rules are checked through classify, which needs no detector object.
 * The cache tests call detect and then look at the cache's size and contents, once with a hash
 * function of their own that makes texts collide. The last test goes through the free function
 * detectRichContentType.
 */
#include "ui/rich_content_type.h"

#include <gtest/gtest.h>

using namespace solvane::ui;

TEST(RichContentDetection, PatternsDecideTheType)
{
    struct Case {
        const char *text;
        RichContentType expected;
    };
    const auto html = RichContentType::html;
    const auto md = RichContentType::markdown;
    const auto plain = RichContentType::plainText;
    const Case cases[] = {
        {"", plain},
        {"   ", plain},
        {"Plain prose without any of those characters.", plain},
        {"这是一条普通的公告", plain},
        {"Please read <b>this</b> now", html},
        {"Map<int, String> values", html},  // an opening tag only has to begin with a listed name
        {"close it </custom>", html},       // any closing tag
        {"SHOUT </CUSTOM>", html},
        {"<DIV>upper case</DIV>", html},    // opening tags ignore case
        {"<br/>", html},
        {"  <p>padded</p>  ", html},
        {"a < b and c > d", plain},
        {"[site](https://example.com)", md},
        {"**bold**", md},
        {"## Heading", md},
        {"intro\n- item", md},
        {"  * item", md},
        {"2. second", md},
        {"call `fn()`", md},
        {"```\ncode", md},
        {"a * b * c", md},                  // italic with asterisks
        {"> quoted", md},
        {"![alt](https://example.com/a.png)", md},
        {"__bold__", md},
        {"file_name_here", md},             // italic with underscores
        {"| a | b |", md},
        {"text\n---", md},
        {"***", md},
        {"#hashtag", plain},                // a heading needs a blank after the hashes
        {"1.5 times", plain},
        {">no blank", plain},
    };
    // All cases share one expectation, so the trace is what names the text that failed.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(RichContentDetector::classify(QString::fromUtf8(c.text)), c.expected);
    }
}

TEST(RichContentDetection, CacheRemembersByHashAndDropsTheOlderHalf)
{
    RichContentDetector detector;
    EXPECT_EQ(detector.detect(QString()), RichContentType::plainText);
    EXPECT_EQ(detector.cacheSize(), 0u); // the empty text is not cached
    EXPECT_EQ(detector.detect(QStringLiteral("   ")), RichContentType::plainText);
    EXPECT_EQ(detector.cacheSize(), 1u);

    // i runs from 1 to 99, so 99 new texts join the blank one and make 100 entries.
    for (int i = 1; i < 100; ++i)
        detector.detect(QStringLiteral("text %1").arg(i));
    EXPECT_EQ(detector.cacheSize(), 100u);
    EXPECT_TRUE(detector.isCached(QStringLiteral("   ")));

    // One entry more than 100 sets off the clearing. The 50 oldest go, which are the blank text
    // and "text 1" to "text 49"; "text 50" to "text 99" and the new one stay, 51 in all.
    detector.detect(QStringLiteral("**the 101st**"));
    EXPECT_EQ(detector.cacheSize(), 51u);
    EXPECT_FALSE(detector.isCached(QStringLiteral("   ")));
    EXPECT_FALSE(detector.isCached(QStringLiteral("text 49")));
    EXPECT_TRUE(detector.isCached(QStringLiteral("text 50")));
    EXPECT_TRUE(detector.isCached(QStringLiteral("**the 101st**")));
}

TEST(RichContentDetection, TextsWithTheSameHashShareAnAnswer)
{
    // A hash that only looks at the length makes two different texts collide.
    RichContentDetector detector([](const QString &text) { return std::size_t(text.size()); });
    // This text and the next are both 8 characters long, so they get the same hash and the second
    // receives the stored html. The third has 9 characters and is classified for itself.
    EXPECT_EQ(detector.detect(QStringLiteral("<b>x</b>")), RichContentType::html);
    EXPECT_EQ(detector.detect(QStringLiteral("plain 8!")), RichContentType::html); // not examined
    EXPECT_EQ(detector.detect(QStringLiteral("plain 9!!")), RichContentType::plainText);
}

TEST(RichContentDetection, ProcessWideDetectorAnswersLikeTheRules)
{
    EXPECT_EQ(detectRichContentType(QStringLiteral("# Title\n\nBody")), RichContentType::markdown);
    // Asked a second time on purpose: a repeated question must get the same answer as the first.
    EXPECT_EQ(detectRichContentType(QStringLiteral("# Title\n\nBody")), RichContentType::markdown);
    EXPECT_EQ(detectRichContentType(QStringLiteral("<p>x</p>")), RichContentType::html);
    EXPECT_EQ(detectRichContentType(QString()), RichContentType::plainText);
}

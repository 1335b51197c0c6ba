/*
 * Drives RichContentView and the content link functions and checks what comes out: the kind of
 * widget, the formats in its QTextDocument, the painted pixels. Opened links go to a recording
 * launcher and picture requests to a fake loader, so a test can read afterwards what was asked of
 * them. The fixture installs the launcher as the process-wide instance and removes it in TearDown,
 * while the ContentLinks tests do so by hand. The format tests look a piece of text up by its
 * exact words and compare its fonts, colours and margins.
 */
#include "platform/url_launcher.h"
#include "support/ui_test_support.h"
#include "ui/app_palette.h"
#include "ui/content_document.h"
#include "ui/remote_image_loader.h"
#include "ui/rich_content_view.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextTable>
#include <QVBoxLayout>

using namespace solvane;
using namespace solvane::ui;

namespace {

// Handed to each view by show, so the format tests know which colour a link must have.
const QColor kLink(0x10, 0xB9, 0x81);

// Hands out one picture for every address and remembers what it was asked for.
class FakeImageLoader : public RemoteImageLoader {
public:
    // Notes the address, then finishes without waiting for anything. While image is unset it
    // answers like a loader that got no picture.
    QCoro::Task<std::optional<QImage>> load(QUrl url) override
    {
        requested.append(url);
        co_return image;
    }
    QList<QUrl> requested;
    std::optional<QImage> image;
};

QImage solid(const QColor &color, QSize size = {60, 60})
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// Compares exact colours, so a pixel blended with its surroundings does not count. One matching
// pixel is enough.
bool containsColour(const QImage &image, const QColor &color)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) == color)
                return true;
        }
    }
    return false;
}

// The first fragment of the document whose text is exactly text.
QTextCharFormat formatOf(QTextDocument *document, const QString &text, QTextBlock *blockOut = nullptr)
{
    // Walks all blocks in document order, those inside tables and frames included. A fragment is a
    // run of text with a single format, so a word is found only when it fills its block or is
    // formatted differently from its neighbours.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().text() == text) {
                if (blockOut)
                    *blockOut = block;
                return it.fragment().charFormat();
            }
        }
    }
    // Marks the test as failed but lets it go on with a default format; blockOut is then left as
    // it was.
    ADD_FAILURE() << "no fragment " << text.toStdString();
    return {};
}

class RichContentViewTest : public test::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        useTheme(settings::AppThemeMode::light);
        // The instance is a member of this fixture, so TearDown has to clear it before the fixture
        // is destroyed.
        platform::UrlLauncher::setInstance(&launcher);
        window = makeWindow({520, 700});
        new QVBoxLayout(window.get());
    }
    void TearDown() override
    {
        // The views go together with their window, while the launcher is still installed and
        // before the base class cleans up.
        window.reset();
        platform::UrlLauncher::setInstance(nullptr);
        UiTest::TearDown();
    }

    // Adds a view for the text below the earlier ones, so one test can show several. The window
    // owns the view, and callers must not delete it.
    RichContentView *show(const QString &text)
    {
        TextStyle style;
        style.pixelSize = 14;
        auto *view = new RichContentView(text, style, kLink);
        view->setImageLoader(&loader);
        window->layout()->addWidget(view);
        // SetUp gave the window a QVBoxLayout, which the cast relies on. The stretch takes up
        // spare height, and activating the layout sizes the view now instead of at a later event.
        static_cast<QVBoxLayout *>(window->layout())->addStretch();
        window->layout()->activate();
        return view;
    }

    // Gives null when the content is not a ContentTextView, as with the label of a plain text or
    // an empty view, so callers assert the result before using it.
    QTextDocument *documentOf(RichContentView *view)
    {
        auto *text = qobject_cast<ContentTextView *>(view->content());
        return text ? text->document() : nullptr;
    }

    platform::RecordingUrlLauncher launcher;
    FakeImageLoader loader;
    std::unique_ptr<QWidget> window;
};

} // namespace

TEST(ContentLinks, OnlyWebAndMailLinksOpen)
{
    struct Case {
        const char *url;
        bool openable;
    };
    const Case cases[] = {
        {"https://example.com/a?b=c", true},
        {"http://example.com", true},
        {"HTTPS://EXAMPLE.COM", true},
        {"mailto:help@example.com", true},
        {"mailto:", false},
        {"https://", false},
        {"http:///path-only", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.com", false},
        {"ravozad://login?token=x", false},
        {"/relative/path", false},
        {"relative.html", false},
        {"", false},
        {"http://exa mple.com", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(isOpenableContentLink(QUrl(QString::fromUtf8(c.url))), c.openable);
    }
    platform::RecordingUrlLauncher launcher;
    platform::UrlLauncher::setInstance(&launcher);
    EXPECT_FALSE(openContentLink(QUrl(QStringLiteral("file:///etc/passwd"))));
    EXPECT_TRUE(openContentLink(QUrl(QStringLiteral("https://example.com"))));
    // The refused link returned false and must have left no entry, so the list holds just the
    // second one.
    EXPECT_EQ(launcher.opened(), QList<QUrl>{QUrl(QStringLiteral("https://example.com"))});
    // The launcher is a local variable, so it must not stay installed after the test returns.
    platform::UrlLauncher::setInstance(nullptr);
}

// A notice's mail link fills in address, subject and text only: the probe's
// attach= (a file of this computer) and the other headers are dropped.
TEST(ContentLinks, MailLinksKeepOnlySubjectAndBody)
{
    struct Case {
        const char *link;
        const char *opened;
    };
    // Names are matched without regard to case, as "Subject" is kept and comes out as "subject".
    // The kept values stay encoded as they were, a fragment is dropped, and a web address passes
    // unchanged even with attach in its query.
    const Case cases[] = {
        {"mailto:help@example.com?attach=/home/user/.ssh/id_rsa", "mailto:help@example.com"},
        {"mailto:help@example.com?subject=Refund%20please&attach=file:///etc/passwd&body=Order%2042",
         "mailto:help@example.com?subject=Refund%20please&body=Order%2042"},
        {"mailto:help@example.com?Subject=Hi&cc=boss@example.com&bcc=x@example.com&X-Header=1",
         "mailto:help@example.com?subject=Hi"},
        {"mailto:help@example.com?ATTACHMENT=%2Fetc%2Fshadow#frag", "mailto:help@example.com"},
        {"mailto:help@example.com", "mailto:help@example.com"},
        {"https://example.com/?attach=x", "https://example.com/?attach=x"},
    };
    platform::RecordingUrlLauncher launcher;
    platform::UrlLauncher::setInstance(&launcher);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_TRUE(openContentLink(QUrl(QString::fromUtf8(c.link))));
        // last() must not be called on an empty list, so the test stops here if nothing was
        // opened.
        ASSERT_FALSE(launcher.opened().isEmpty());
        // Compared in fully encoded form, because the default form would show %20 as a blank and
        // hide a change in the encoding.
        EXPECT_EQ(launcher.opened().last().toString(QUrl::FullyEncoded), QString::fromUtf8(c.opened));
    }
    platform::UrlLauncher::setInstance(nullptr);
}

TEST_F(RichContentViewTest, EachTypeGetsItsView)
{
    // An empty text gets no content widget at all and takes up no room.
    RichContentView *empty = show(QString());
    EXPECT_EQ(empty->content(), nullptr);
    EXPECT_EQ(empty->sizeHint(), QSize(0, 0));

    RichContentView *plain = show(QStringLiteral("Maintenance tonight from 22:00."));
    auto *label = qobject_cast<QLabel *>(plain->content());
    ASSERT_TRUE(label);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_TRUE(label->textInteractionFlags() & Qt::TextSelectableByMouse);

    EXPECT_TRUE(qobject_cast<HtmlContentView *>(show(QStringLiteral("<p>x</p>"))->content()));
    EXPECT_TRUE(qobject_cast<MarkdownContentView *>(show(QStringLiteral("**x**"))->content()));

    // The same view changes its type here, so content() has to be asked again: the label from
    // above is no longer the content.
    plain->setText(QStringLiteral("# now markdown"));
    EXPECT_EQ(plain->contentType(), RichContentType::markdown);
    EXPECT_TRUE(qobject_cast<MarkdownContentView *>(plain->content()));
}

TEST_F(RichContentViewTest, ClickingALinkOpensItOnlyWhenAllowed)
{
    RichContentView *view = show(QStringLiteral("[safe](https://example.com/news) and [local](file:///etc/passwd)"));
    auto *text = qobject_cast<ContentTextView *>(view->content());
    ASSERT_TRUE(text);
    // Finds the word, moves the cursor behind its first letter and clicks there, so the point lies
    // inside the link and not on its edge. A failed assertion leaves just this lambda, not the
    // whole test.
    auto clickOn = [&](const QString &word) {
        QTextCursor cursor = text->document()->find(word);
        ASSERT_FALSE(cursor.isNull());
        cursor.setPosition(cursor.selectionStart() + 1);
        const QPoint at = text->cursorRect(cursor).center();
        QTest::mouseClick(text->viewport(), Qt::LeftButton, {}, at);
    };
    clickOn(QStringLiteral("safe"));
    clickOn(QStringLiteral("local"));
    EXPECT_EQ(launcher.opened(), QList<QUrl>{QUrl(QStringLiteral("https://example.com/news"))});
}

TEST_F(RichContentViewTest, LocalPicturesAreNeverRead)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("red.png"));
    // The file really exists and is red, so a view that read it would show red in the grabbed
    // window.
    ASSERT_TRUE(solid(Qt::red).save(path));
    const QString fileUrl = QUrl::fromLocalFile(path).toString();
    show(QStringLiteral("<p><img src=\"%1\"><img src=\"%2\"><img src=\"qrc:/x.png\">"
                        "<img src=\"http://example.com/a.png\"></p>")
             .arg(fileUrl, path));
    show(QStringLiteral("![a](%1) ![b](%2)").arg(fileUrl, path));
    // Gives the event loop 20 ms, so a picture that came in late would still be noticed.
    QTest::qWait(20);
    EXPECT_FALSE(containsColour(test::grabImage(*window), Qt::red));
    // The http address in the first text must not reach the loader either.
    EXPECT_TRUE(loader.requested.isEmpty());
}

TEST_F(RichContentViewTest, HttpsPicturesArriveThroughTheLoader)
{
    // Set before show, since the fake answers with whatever image holds at the moment it is asked.
    loader.image = solid(Qt::red);
    RichContentView *view = show(QStringLiteral("<p>before</p><img src=\"https://cdn.example.com/a.png\"><p>after</p>"));
    auto *text = qobject_cast<ContentTextView *>(view->content());
    ASSERT_TRUE(text);
    // A pending count of zero is also true before the first request, so the wait needs a recorded
    // address as well.
    ASSERT_TRUE(test::waitUntil([&] { return text->contentDocument()->pendingImageCount() == 0 && !loader.requested.isEmpty(); }));
    EXPECT_EQ(loader.requested, QList<QUrl>{QUrl(QStringLiteral("https://cdn.example.com/a.png"))});
    // The arrived picture makes the text taller; activating the layout applies that before the
    // height is measured. The picture is 60 pixels high, the least the view must have.
    window->layout()->activate();
    EXPECT_GE(text->height(), 60);
    EXPECT_TRUE(containsColour(test::grabImage(*window), Qt::red));
}

TEST_F(RichContentViewTest, MarkdownTakesTheStyleSheet)
{
    RichContentView *view = show(QStringLiteral("# Title\n\nSee [docs](https://example.com) and `code`.\n\n"
                                                "> quoted\n\n```\nblock\n```\n\n| h | k |\n|---|---|\n| 1 | 2 |\n"));
    QTextDocument *doc = documentOf(view);
    ASSERT_TRUE(doc);
    // The heading has to come out at 24 pixels although show asks for a text size of 14.
    EXPECT_EQ(formatOf(doc, QStringLiteral("Title")).property(QTextFormat::FontPixelSize).toInt(), 24);
    EXPECT_EQ(formatOf(doc, QStringLiteral("Title")).fontWeight(), QFont::Bold);
    const QTextCharFormat link = formatOf(doc, QStringLiteral("docs"));
    EXPECT_EQ(link.foreground().color(), kLink);
    EXPECT_FALSE(link.fontUnderline());
    const QTextCharFormat code = formatOf(doc, QStringLiteral("code"));
    EXPECT_EQ(code.fontFamilies().toStringList().first(), "Menlo");
    // Black at an alpha of 16 out of 255, about 6 percent, so the ground behind the code shows
    // through.
    EXPECT_EQ(code.background().color(), QColor(0, 0, 0, 16));
    QTextBlock quote;
    EXPECT_TRUE(formatOf(doc, QStringLiteral("quoted"), &quote).fontItalic());
    EXPECT_EQ(quote.blockFormat().leftMargin(), kQuoteIndent);

    QTextBlock block;
    formatOf(doc, QStringLiteral("block"), &block);
    // A fenced block has to sit in a frame of its own, because padding and background are read
    // from that frame. Being in the root frame would mean that it got no box.
    QTextFrame *box = QTextCursor(block).currentFrame();
    ASSERT_NE(box, doc->rootFrame());
    EXPECT_EQ(box->frameFormat().padding(), 12);
    EXPECT_EQ(box->frameFormat().background().color(), QColor(0, 0, 0, 16));

    QTextBlock cell;
    formatOf(doc, QStringLiteral("1"), &cell);
    // QTextTable is a kind of QTextFrame, so the frame around the cell's text can be cast to it.
    // Null would mean that the pipes were not read as a table.
    auto *table = qobject_cast<QTextTable *>(QTextCursor(cell).currentFrame());
    ASSERT_TRUE(table);
    EXPECT_EQ(table->format().borderBrush().color(), QColor(0, 0, 0, 32));
    EXPECT_EQ(table->format().cellPadding(), 8);
    EXPECT_EQ(formatOf(doc, QStringLiteral("h")).fontWeight(), QFont::Bold);
}

TEST_F(RichContentViewTest, HtmlTakesTheStyleTableAndDarkColours)
{
    // Switched before show, so the view is built with the dark colours from the start. The
    // overlays expected below are white with some alpha, where the light theme uses black.
    useTheme(settings::AppThemeMode::dark);
    RichContentView *view = show(QStringLiteral("<h1>Title</h1><p>Go <a href=\"https://example.com\">here</a></p>"
                                                "<blockquote>said</blockquote><hr/><pre>raw</pre>"
                                                "<table><tr><th>head</th></tr><tr><td>cell</td></tr></table>"));
    QTextDocument *doc = documentOf(view);
    ASSERT_TRUE(doc);
    EXPECT_EQ(formatOf(doc, QStringLiteral("Title")).font().pixelSize(), 24);
    EXPECT_EQ(formatOf(doc, QStringLiteral("here")).foreground().color(), kLink);
    EXPECT_FALSE(formatOf(doc, QStringLiteral("here")).fontUnderline());
    EXPECT_EQ(formatOf(doc, QStringLiteral("head")).background().color(), QColor(255, 255, 255, 21));
    QTextBlock quote;
    formatOf(doc, QStringLiteral("said"), &quote);
    EXPECT_EQ(quote.blockFormat().leftMargin(), kQuoteIndent);
    EXPECT_NEAR(quote.blockFormat().lineHeight(), 160.0, 0.01);
    // A rule has no text that formatOf could look for, so its block is recognised by the ruler
    // property. The flag makes the test fail if no such block exists, since the colour check would
    // then never run.
    bool ruleFound = false;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        if (b.blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth)) {
            ruleFound = true;
            EXPECT_EQ(b.blockFormat().background().color(), QColor(255, 255, 255, 48));
        }
    }
    EXPECT_TRUE(ruleFound);
    QTextBlock raw;
    formatOf(doc, QStringLiteral("raw"), &raw);
    EXPECT_NE(QTextCursor(raw).currentFrame(), doc->rootFrame());
}

TEST_F(RichContentViewTest, SwitchingLightAndDarkRebuildsTheColours)
{
    RichContentView *view = show(QStringLiteral("Plain words"));
    // Asks the view for its content on each call, because a change of theme may replace the
    // widget.
    auto colourOf = [&] { return view->content()->palette().color(QPalette::WindowText); };
    // The argument true selects the light palette, which SetUp made current; false selects the
    // dark one.
    EXPECT_EQ(colourOf(), paletteFor(true).textPrimaryColor());
    useTheme(settings::AppThemeMode::dark);
    EXPECT_EQ(colourOf(), paletteFor(false).textPrimaryColor());
}

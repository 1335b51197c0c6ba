/*
 * Checks which font families really draw the interface's texts. The texts come from the string
 * values of l10n/strings.json and from the characters beyond ASCII in the sources under app. Each
 * is laid out with QTextLayout, and the families of its glyph runs are compared with the system
 * faces that should not appear. Both tests register the interface's faces first and are skipped
 * when that fails.
 */
#include "support/ui_test_support.h"
#include "ui/app_theme.h"
#include "ui/interface_fonts.h"

#include <QDirIterator>
#include <QFile>
#include <QGlyphRun>
#include <QRawFont>
#include <QSet>
#include <QTextLayout>

#include <nlohmann/json.hpp>

#include <algorithm>

using namespace solvane;

namespace {

class InterfaceFontsTest : public test::UiTest {};

void collectTexts(const nlohmann::json &value, QStringList &texts)
{
    if (value.is_string())
        texts.append(QString::fromStdString(value.get<std::string>()));
    // Objects and arrays are walked in depth, values only, not keys. Anything else is replaced by
    // an empty array, so a number or null adds nothing and the recursion ends.
    for (const nlohmann::json &item : value.is_structured() ? value : nlohmann::json::array())
        collectTexts(item, texts);
}

QStringList everyTranslatedText()
{
    QFile file(QStringLiteral(SOLVANE_SOURCE_DIR "/l10n/strings.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList texts;
    collectTexts(nlohmann::json::parse(file.readAll().toStdString()), texts);
    return texts;
}

// Each character beyond ASCII that the application's sources write, alone.
QStringList everyLiteralCharacter()
{
    QSet<uint> seen;
    QStringList characters;
    for (QDirIterator sources(QStringLiteral(SOLVANE_SOURCE_DIR "/app"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                              QDir::Files, QDirIterator::Subdirectories);
         sources.hasNext();) {
        QFile file(sources.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Works on whole code points, so a character beyond U+FFFF stays one entry instead of two
        // surrogates that no face can draw.
        for (const uint code : QString::fromUtf8(file.readAll()).toUcs4()) {
            if (code > 0x7E && !seen.contains(code)) {
                seen.insert(code);
                characters.append(QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1));
            }
        }
    }
    return characters;
}

// Lays the text out and asks each glyph run which raw font it ended up with, so a fallback made by
// Qt shows up as a further family name.
QSet<QString> familiesDrawing(const QString &text, const QFont &font)
{
    QSet<QString> families;
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    for (const QGlyphRun &run : layout.glyphRuns())
        families.insert(run.rawFont().familyName());
    return families;
}

// One Arabic letter is enough to excuse DejaVu Sans for the whole text.
bool hasArabic(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.script() == QChar::Script_Arabic; });
}

// The system faces the interface's own were cut from. DejaVu Sans stays the
// system's fallback for Arabic letters, which the interface's faces leave to it.
QStringList cutFacesDrawing(const QString &text, const QFont &font)
{
    QStringList found;
    for (const QString &family : familiesDrawing(text, font)) {
        if (family.startsWith(QLatin1String("Noto Sans CJK")) || family == QLatin1String("Noto Sans Math") ||
            (family == QLatin1String("DejaVu Sans") && !hasArabic(text)))
            found.append(family);
    }
    return found;
}

constexpr int kInterfaceWeights[] = {400, 600, 700};

} // namespace

// A character of the interface missing from its own faces would load a whole
// system face, megabytes, wherever that text is shown.
TEST_F(InterfaceFontsTest, EveryTextTheInterfaceWritesIsDrawnWithItsOwnFaces)
{
    if (!ui::registerInterfaceFonts())
        GTEST_SKIP() << "this build has no interface faces";
    const QStringList texts = everyTranslatedText() + everyLiteralCharacter();
    // Keeps the test from passing over nothing: the collectors skip files they cannot open and
    // report no error.
    ASSERT_GT(texts.size(), 1000);
    for (const int weight : kInterfaceWeights) {
        const QFont font = ui::appFont(14, weight);
        QSet<QString> families;
        for (const QString &text : texts) {
            families.unite(familiesDrawing(text, font));
            EXPECT_EQ(cutFacesDrawing(text, font), QStringList()) << text.toStdString() << " at " << weight;
        }
        // The reverse check: a registered family that drew none of the texts at this weight fails
        // too.
        for (const QString &family : ui::interfaceFontFamilies())
            EXPECT_TRUE(families.contains(family)) << family.toStdString() << " at " << weight;
    }
}

TEST_F(InterfaceFontsTest, TextsBeyondTheInterfacesOwnFallThroughToTheSystemFamilies)
{
    if (!ui::registerInterfaceFonts())
        GTEST_SKIP() << "this build has no interface faces";
    // A rare character a node's name may hold, not one the interface writes.
    const QSet<QString> families = familiesDrawing(QStringLiteral("節点 龘"), ui::appFont(14));
    EXPECT_TRUE(families.contains(QLatin1String(ui::kInterfaceCjkFamily)));
    // Both families must appear for one text, so the fallback works by character and does not move
    // the whole text to the system face.
    EXPECT_TRUE(families.contains(QStringLiteral("Noto Sans CJK SC")));
}

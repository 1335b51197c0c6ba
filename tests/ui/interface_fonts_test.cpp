#include "support/ui_test_support.h"
#include "ui/app_theme.h"
#include "ui/interface_fonts.h"

#include <QFile>
#include <QGlyphRun>
#include <QRawFont>
#include <QSet>
#include <QTextLayout>

#include <nlohmann/json.hpp>

using namespace solvane;

namespace {

class InterfaceFontsTest : public test::UiTest {};

void collectTexts(const nlohmann::json &value, QStringList &texts)
{
    if (value.is_string())
        texts.append(QString::fromStdString(value.get<std::string>()));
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

QSet<QString> familiesDrawing(const QStringList &texts, const QFont &font)
{
    QSet<QString> families;
    for (const QString &text : texts) {
        QTextLayout layout(text, font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        for (const QGlyphRun &run : layout.glyphRuns())
            families.insert(run.rawFont().familyName());
    }
    return families;
}

} // namespace

// A character of the interface missing from its own faces would load a whole
// system CJK face, megabytes, wherever that text is shown.
TEST_F(InterfaceFontsTest, EveryTranslatedTextInEveryWeightIsDrawnWithoutTheSystemCjkFaces)
{
    if (!ui::registerInterfaceFonts())
        GTEST_SKIP() << "this build has no interface CJK faces";
    const QStringList texts = everyTranslatedText();
    ASSERT_GT(texts.size(), 1000);
    for (const int weight : {400, 600, 700}) {
        const QSet<QString> families = familiesDrawing(texts, ui::appFont(14, weight));
        EXPECT_TRUE(families.contains(QLatin1String(ui::kInterfaceCjkFamily))) << weight;
        for (const QString &family : families)
            EXPECT_FALSE(family.startsWith(QLatin1String("Noto Sans CJK"))) << family.toStdString() << " at " << weight;
    }
}

TEST_F(InterfaceFontsTest, TextsBeyondTheInterfacesOwnFallThroughToTheSystemFamilies)
{
    if (!ui::registerInterfaceFonts())
        GTEST_SKIP() << "this build has no interface CJK faces";
    // A rare character a node's name may hold, not one the interface writes.
    const QSet<QString> families = familiesDrawing({QStringLiteral("節点 龘")}, ui::appFont(14));
    EXPECT_TRUE(families.contains(QLatin1String(ui::kInterfaceCjkFamily)));
    EXPECT_GE(families.size(), 2);
}

/*
 * Builds a glass card with a heading and a wrapped body text, fills the body from a list of lines,
 * and recolours both labels when the theme changes.
 */
#include "shell/placeholder_page.h"

#include "ui/app_palette.h"
#include "ui/glass_card.h"
#include "ui/theme_access.h"

#include <QLabel>
#include <QVBoxLayout>

namespace solvane::shell {

PlaceholderPage::PlaceholderPage(const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_title(new QLabel(title))
    , m_body(new QLabel)
{
    m_title->setObjectName(QStringLiteral("placeholderTitle"));
    // Plain text keeps markup characters in a title from being read as rich text.
    m_title->setTextFormat(Qt::PlainText);
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(22);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    m_body->setTextFormat(Qt::PlainText);
    m_body->setWordWrap(true);
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setSpacing(10);
    column->addWidget(m_title);
    column->addWidget(m_body);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 16, 24, 24);
    ui::GlassPanel::Options options;
    options.padding = QMargins(20, 20, 20, 20);
    outer->addWidget(new ui::GlassPanel(inner, options));
    outer->addStretch(1);
    ui::followTheme(this, [this] { applyColors(); });
    // The first colours are set here, so they do not depend on when followTheme() first calls
    // back.
    applyColors();
}

QString PlaceholderPage::title() const { return m_title->text(); }

void PlaceholderPage::setLines(const QStringList &lines)
{
    // The list is kept as given, so lines() returns it unjoined.
    m_lines = lines;
    m_body->setText(lines.join(QLatin1Char('\n')));
}

void PlaceholderPage::applyColors()
{
    const ui::AppPalette &palette = ui::appPalette();
    // Only one role of the label's own palette is changed.
    QPalette titlePalette = m_title->palette();
    titlePalette.setColor(QPalette::WindowText, palette.textPrimaryColor());
    m_title->setPalette(titlePalette);
    QPalette bodyPalette = m_body->palette();
    bodyPalette.setColor(QPalette::WindowText, palette.textSecondaryColor());
    m_body->setPalette(bodyPalette);
}

} // namespace solvane::shell

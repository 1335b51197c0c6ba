/*
 * Switches one area between a stack of tab pages and a single sub page with an optional header,
 * and fades the whole area. An outer stack holds the inner tab stack and the sub page column, so
 * tabs keep their widgets while a sub page is open. Opening a sub page first closes the previous
 * one, and the back button only emits a signal, leaving the owner to act on it. Fading animates
 * the cover of a veil and is independent of which page is shown.
 */
#include "shell/shell_content.h"

#include "shell/settings_widgets.h"
#include "ui/app_palette.h"
#include "ui/background_veil.h"
#include "ui/decorated_box.h"
#include "ui/pressable_area.h"
#include "ui/shell_glyphs.h"
#include "ui/theme_access.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace solvane::shell {
namespace {

constexpr int kBackGlyph = 22;

} // namespace

QEasingCurve ShellContent::fadeCurve()
{
    // Starts fast and slows towards the end. The last point has to be (1, 1) for the curve to
    // finish at the animation's end value.
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.215, 0.61), QPointF(0.355, 1.0), QPointF(1.0, 1.0));
    return curve;
}

// Members are initialised in the order the class declares them, so the stack exists before the
// veil that takes it, and the sub page area before the header placed in it. The tab stack and sub
// page area start without a parent and get one when added to the outer stack.
ShellContent::ShellContent(QWidget *parent)
    : QWidget(parent)
    , m_stack(new QStackedWidget(this))
    , m_tabs(new QStackedWidget)
    , m_subPageArea(new QWidget)
    , m_header(new QWidget(m_subPageArea))
    , m_title(new QLabel(m_header))
    , m_veil(new ui::BackgroundVeil(m_stack, this))
{
    setObjectName(QStringLiteral("shellContent"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);
    m_stack->addWidget(m_tabs);
    m_stack->addWidget(m_subPageArea);

    auto *backIcon = new QLabel;
    backIcon->setAlignment(Qt::AlignCenter);
    m_backButton = new ui::PressableArea(backIcon, pressableOptions([this] { Q_EMIT backRequested(); },
                                                                QStringLiteral("Go back"), 12, kBackButtonSize));
    m_title->setTextFormat(Qt::PlainText);
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(20);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    auto *headerRow = new QHBoxLayout(m_header);
    headerRow->setContentsMargins(16, 4, 16, 4);
    headerRow->setSpacing(8);
    headerRow->addWidget(m_backButton);
    headerRow->addWidget(m_title, 1);
    auto *subColumn = new QVBoxLayout(m_subPageArea);
    subColumn->setContentsMargins(0, 0, 0, 0);
    subColumn->setSpacing(0);
    subColumn->addWidget(m_header);
    // The glyph's colour is baked into its pixmap, so a theme change needs a new pixmap and not
    // just a repaint.
    const auto applyColors = [this, backIcon] {
        backIcon->setPixmap(ui::shellGlyphIcon(ui::ShellGlyph::back, ui::appPalette().textPrimaryColor(), kBackGlyph)
                                .pixmap(kBackGlyph, kBackGlyph));
        ui::setLabelColor(m_title, ui::appPalette().textPrimaryColor());
    };
    applyColors();
    ui::followTheme(this, applyColors);
    ui::followLocale(this, [this] { m_title->setText(m_titleText ? m_titleText() : QString()); });

    // The content fades by a veil of the background drawn over it: the pages
    // hold graphics effects of their own (entrances, a dimmed chip), and
    // effects do not nest.
    m_fade.setDuration(int(kFadeDuration.count()));
    m_fade.setEasingCurve(fadeCurve());
    // The animated value is the opacity and the veil takes its complement: 0.25 opacity means a
    // cover of 0.75.
    connect(&m_fade, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { m_veil->setCover(1.0 - value.toReal()); });
}

void ShellContent::addTab(QWidget *page) { m_tabs->addWidget(page); }

void ShellContent::showTab(int index)
{
    m_tabs->setCurrentIndex(index >= 0 && index < m_tabs->count() ? index : 0);
    m_stack->setCurrentWidget(m_tabs);
}

int ShellContent::shownTab() const { return m_stack->currentWidget() == m_tabs ? m_tabs->currentIndex() : -1; }

QWidget *ShellContent::tab(int index) const { return m_tabs->widget(index); }

void ShellContent::showSubPage(QWidget *page, std::function<QString()> title)
{
    // Must come before the new page is stored, or the old one would no longer be reachable for
    // deletion. For the same reason page must not be the sub page already open: it would be
    // scheduled for deletion and then shown.
    closeSubPage();
    m_subPage = page;
    m_titleText = std::move(title);
    m_header->setVisible(bool(m_titleText));
    m_title->setText(m_titleText ? m_titleText() : QString());
    if (page)
        m_subPageArea->layout()->addWidget(page);
    m_stack->setCurrentWidget(m_subPageArea);
}

void ShellContent::closeSubPage()
{
    // Sub pages live only while they are open. The page may be the one whose
    // callback closed it (a finished checkout), so it goes once that returns.
    if (m_subPage) {
        // Deletion waits for the event loop, so until then the old page is still in the column;
        // hiding it keeps it from sharing the space with a new one.
        m_subPage->hide();
        m_subPage->deleteLater();
    }
    m_subPage = nullptr;
    m_stack->setCurrentWidget(m_tabs);
}

QString ShellContent::subPageTitle() const { return m_header->isHidden() ? QString() : m_title->text(); }

void ShellContent::fade(bool out)
{
    if (out == m_fadingOut)
        return;
    m_fadingOut = out;
    m_fade.stop();
    // Starting from the present opacity avoids a jump when the direction turns midway: a fade out
    // stopped at 0.4 comes back from 0.4 to 1.
    m_fade.setStartValue(opacity());
    m_fade.setEndValue(out ? 0.0 : 1.0);
    m_fade.start();
}

qreal ShellContent::opacity() const { return 1.0 - m_veil->cover(); }

} // namespace solvane::shell

/*
 * Builds the dialog that offers an update and opens its downloads in the browser. The constructor
 * stacks the parts in one column, and optional parts that do not apply stay null. applyColors()
 * then fills in the colours and also the notes' text, and runs again at a theme change. Only a tap
 * on "Later" calls the callback; a download button just hands over its address. showUpdateDialog()
 * puts the dialog into a route, which "Later" closes.
 */
#include "shell/update_dialog.h"

#include "l10n/app_locale.h"
#include "net/local_host.h"
#include "platform/url_launcher.h"
#include "ui/app_theme.h"
#include "ui/circle_badge.h"
#include "ui/dialog_labels.h"
#include "ui/dialog_route.h"
#include "ui/pressable_area.h"
#include "ui/theme_access.h"

#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace solvane::shell {
namespace {

constexpr int kIconSize = 28;
constexpr int kPadding = 24;
constexpr qreal kRadius = 24;
const QColor kLightFill(0xF8, 0xF8, 0xFC);
const QColor kDarkFill(0x18, 0x18, 0x20, 240);
constexpr qreal kBoxRadius = 12;
constexpr int kNotesPadding = 12;
constexpr qreal kNotesLineHeight = 1.5;
constexpr int kLaterPadding = 8;

} // namespace

// A rounded box in a fill with an outline, behind what it holds.
class RoundedBox : public QWidget {
public:
    // The layout makes the content a child of the box, which then owns it.
    RoundedBox(QWidget *content, QMargins padding)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(padding);
        layout->addWidget(content);
    }
    void setLook(const QColor &fill, const QColor &outline)
    {
        m_fill = fill;
        m_outline = outline;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // An invalid outline means none: the notes box is drawn that way, while the box for a
        // required update has a line.
        painter.setPen(m_outline.isValid() ? QPen(m_outline, 1.0) : Qt::NoPen);
        painter.setBrush(m_fill);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kBoxRadius, kBoxRadius);
    }

private:
    QColor m_fill;
    QColor m_outline;
};

// The base is built before m_download, so download.name is read before the parameter is moved
// from; the tap handler reads m_download only later.
UpdateDownloadButton::UpdateDownloadButton(UpdateDownload download, bool isPrimary, QWidget *parent)
    : ui::GradientButton(download.name, [this] { openDownload(m_download); }, Options{isPrimary, false}, parent)
    , m_download(std::move(download))
{
    // The recommended download is a download; the others lead to a web page.
    setLeadingIcon(isPrimary ? ui::AppIcon::download : ui::AppIcon::globe);
}

void UpdateDownloadButton::openDownload(const UpdateDownload &download)
{
    // Only https addresses reach the browser (plain http only to this
    // computer): a download over plain http could be swapped on the way, and
    // a file: or custom-scheme link from the service is ignored like an
    // address that does not parse.
    const QUrl url(download.url, QUrl::StrictMode);
    if (!net::LocalHost::isSecureWebAddress(url))
        return;
    platform::UrlLauncher::instance().openExternal(url);
}

// The version label is built from m_info, since the parameter is already moved from by then.
UpdateDialog::UpdateDialog(UpdateInfo info, std::function<void()> onLater, QWidget *parent)
    : ui::DialogSurface(new QWidget, {kLightFill, kDarkFill, kRadius, QMargins(kPadding, kPadding, kPadding, kPadding)},
                    parent)
    , m_info(std::move(info))
    , m_onLater(std::move(onLater))
    , m_badge(new ui::CircleBadge(ui::AppIcon::info, kIconSize))
    , m_title(ui::centredDialogLabel(l10n::appL10n().newVersionAvailable(), 20, 700))
    , m_version(ui::centredDialogLabel(QStringLiteral("v") + m_info.latestVersion, 14, 400))
{
    const auto &l10n = l10n::appL10n();
    auto *column = new QVBoxLayout(child());
    // The surface has the padding already, so the column adds none.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_badge, 0, Qt::AlignHCenter);
    column->addSpacing(20);
    column->addWidget(m_title);
    column->addSpacing(8);
    column->addWidget(m_version);
    if (m_info.force) {
        m_required = ui::centredDialogLabel(l10n.updateRequired(), 12, 500);
        m_required->setWordWrap(false);
        m_requiredBox = new RoundedBox(m_required, QMargins(12, 4, 12, 4));
        column->addSpacing(8);
        column->addWidget(m_requiredBox, 0, Qt::AlignHCenter);
    }
    if (!m_info.releaseNotes.isEmpty()) {
        // The text is set in applyColors(), because its colour is part of the markup.
        m_notes = new QLabel;
        m_notes->setTextFormat(Qt::RichText);
        m_notes->setWordWrap(true);
        m_notes->setFont(ui::appFont(13));
        auto *scroll = new QScrollArea;
        scroll->setWidget(m_notes);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->viewport()->setAutoFillBackground(false);
        // Lets the fill of the surrounding box show through the scroll area.
        scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
        m_notesScroll = scroll;
        m_notesBox = new RoundedBox(scroll, QMargins(kNotesPadding, kNotesPadding, kNotesPadding, kNotesPadding));
        column->addSpacing(16);
        column->addWidget(m_notesBox);
    }
    column->addSpacing(20);
    for (const UpdateDownload &download : m_info.downloads) {
        // The list is empty only at the first download, which makes that button the primary one.
        auto *button = new UpdateDownloadButton(download, m_downloads.isEmpty());
        m_downloads.append(button);
        column->addWidget(button);
        column->addSpacing(8);
    }
    if (!m_info.force) {
        m_laterText = ui::centredDialogLabel(l10n.later(), 14, 400);
        // The padding belongs to the label, so it lies inside the pressable area along with the
        // text.
        m_laterText->setContentsMargins(0, kLaterPadding, 0, kLaterPadding);
        m_later = new ui::PressableArea(m_laterText, ui::PressableArea::Options{[this] {
            // The callback comes from outside and may delete the dialog, so the route is looked up
            // only while the dialog still exists.
            QPointer<UpdateDialog> self(this);
            if (m_onLater)
                m_onLater();
            if (self)
                if (ui::DialogRoute *route = ui::DialogRoute::enclosing(this))
                    route->close();
        }, l10n.later()});
        column->addSpacing(4);
        column->addWidget(m_later);
    }
    // Has to come before the notes' height is measured below, which needs the text set here.
    applyColors();
    ui::followTheme(this, [this] { applyColors(); });
    if (m_notesScroll) {
        // Short notes take their own height, long ones scroll.
        const int contentHeight = m_notes->heightForWidth(kWidth - 2 * kPadding - 2 * kNotesPadding);
        // The text is 360 - 48 - 24 = 288 wide. The limit of 160 - 24 = 136 leaves room for the
        // box's padding: notes 90 high give a box of 114, notes 400 high a box of 160 that
        // scrolls.
        m_notesScroll->setFixedHeight(qMin(kNotesMaxHeight - 2 * kNotesPadding, contentHeight));
    }
}

// The width is fixed; the height is whatever the content asks for at that width.
QSize UpdateDialog::sizeHint() const { return {kWidth, heightForWidth(kWidth)}; }

void UpdateDialog::applyColors()
{
    const ui::AppPalette &palette = ui::appPalette();
    const ui::AppColors colors = ui::appColors();
    m_badge->setLook({colors.infoBackground, colors.infoBorder, colors.infoColor});
    ui::setLabelTextColor(m_title, palette.textPrimaryColor());
    ui::setLabelTextColor(m_version, palette.textSecondaryColor());
    if (m_laterText)
        ui::setLabelTextColor(m_laterText, palette.textSecondaryColor());
    if (m_required) {
        const ui::ColorScheme scheme = ui::appColorScheme();
        ui::setLabelTextColor(m_required, scheme.onErrorContainer);
        m_requiredBox->setLook(scheme.errorContainer, scheme.error);
    }
    // Escaping goes before the newlines are turned into markup, or that markup would be escaped
    // too. Colour and notes go in with one arg() call, so a %1 inside the notes is left as it is.
    // The line height comes out as 150%.
    if (m_notes) {
        m_notesBox->setLook(palette.subtleFillColor(), QColor());
        // Plain text at the notes' line height: the text is escaped.
        m_notes->setText(QStringLiteral("<div style=\"line-height:%1%; color:%2;\">%3</div>")
                             .arg(int(kNotesLineHeight * 100))
                             .arg(palette.textSecondaryColor().name(),
                                  m_info.releaseNotes.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"))));
    }
    update();
}

ui::DialogRoute *showUpdateDialog(QWidget *context, const UpdateInfo &info, std::function<void()> onLater)
{
    ui::DialogRoute::Options options;
    options.barrierDismissible = !info.force;
    // The dialog keeps its own copy of info, so the caller's may go away once this returns.
    return ui::DialogRoute::open(context, new UpdateDialog(info, std::move(onLater)), options);
}

} // namespace solvane::shell

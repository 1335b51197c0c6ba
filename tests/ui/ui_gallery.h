/*
 * Builds one fixed 1000×720 page from labels, cards, rich text, buttons and, on request, toasts,
 * all on an animated background. makeGalleryPage puts the parts into nested layouts, hands the
 * finished column to the background and returns that background as the owning pointer. Colours are
 * read while the page is being built, so the theme has to be set before the call. The functions
 * are inline because the header may be included by several programs' sources.
 */
#pragma once

// A page made of the kit's widgets, as the app's pages combine them. The
// render test saves it as pictures and the repaint benchmark draws it.

#include "ui/animated_background.h"
#include "ui/app_icons.h"
#include "ui/app_theme.h"
#include "ui/glass_card.h"
#include "ui/gradient_button.h"
#include "ui/hover_card.h"
#include "ui/rich_content_view.h"
#include "ui/settings_section_icon.h"
#include "ui/theme_access.h"
#include "ui/toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <memory>

namespace solvane::test {

// The colour is written into a copy of the label's own palette, so it stays fixed if the theme
// changes later. The label has no parent yet; the layout it is added to provides one.
inline QLabel *galleryText(const QString &text, int size, int weight, const QColor &color)
{
    auto *label = new QLabel(text);
    label->setFont(ui::appFont(size, weight));
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

inline QIcon galleryIcon(ui::AppIcon glyph)
{
    QPixmap pixmap(40, 40);
    // A new QPixmap has undefined contents, so it must be cleared before the glyph is drawn;
    // otherwise stray pixels would show around it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    ui::paintAppIcon(painter, QRectF(pixmap.rect()), glyph, Qt::black);
    return QIcon(pixmap);
}

// The text is built once and kept for the life of the program, so the returned reference stays
// valid. It mixes a heading, bold text, a link, a list, inline code, a quote and Chinese
// characters, so one view exercises all of these.
inline const QString &galleryAnnouncement()
{
    static const QString text = QStringLiteral(
        "## Maintenance window\n\n"
        "Nodes in **Tokyo** and **Singapore** restart on Sunday 02:00–02:30. "
        "Read the [status page](https://status.example.com) for updates.\n\n"
        "- Connections resume on their own\n"
        "- Use `Smart connect` to pick another node\n\n"
        "> 维护期间可切换到其他节点继续使用。\n");
    return text;
}

// The page: background, heading, three cards in a row, an announcement panel
// and a row of buttons; with toasts of every kind when asked.
inline std::unique_ptr<QWidget> makeGalleryPage(bool withToasts)
{
    using namespace ui;
    // These are read once, here. Labels made below keep these colours, so a page built under one
    // theme has to be rebuilt to show another.
    const AppPalette &palette = appPalette();
    const AppColors colors = appColors();

    // Widgets are created without parents; adding them to a layout installed on column makes them
    // its children, and column itself goes to the background at the end.
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(32, 28, 32, 28);
    layout->setSpacing(18);
    layout->addWidget(galleryText(QStringLiteral("Account overview"), 28, 600, palette.textPrimaryColor()));
    layout->addWidget(galleryText(QStringLiteral("Your plan, traffic and settings at a glance · 账户概览"), 14, 400,
                                  palette.textSecondaryColor()));

    auto *cards = new QHBoxLayout;
    cards->setSpacing(16);
    {
        // Each card is built in its own block, so the names body, v and options can be used again
        // for the next one.
        auto *body = new QWidget;
        auto *v = new QVBoxLayout(body);
        v->setContentsMargins(0, 0, 0, 0);
        v->addWidget(galleryText(QStringLiteral("Pro plan"), 16, 600, palette.textPrimaryColor()));
        v->addWidget(galleryText(QStringLiteral("Renews on 2025-03-01"), 14, 400, palette.textSecondaryColor()));
        // The stretch takes up the spare height and pushes the button to the bottom, so buttons
        // line up across cards whose texts differ in length.
        v->addStretch();
        v->addWidget(new GradientButton(QStringLiteral("Renew"), [] {}));
        GlassCard::Options options;
        options.padding = QMargins(18, 18, 18, 18);
        options.isHighlighted = true;
        // All three cards are added with stretch factor 1, so they share the width left after the
        // two 16 px gaps.
        cards->addWidget(new GlassCard(body, options), 1);
    }
    {
        auto *body = new QWidget;
        auto *v = new QVBoxLayout(body);
        v->setContentsMargins(0, 0, 0, 0);
        v->addWidget(galleryText(QStringLiteral("Traffic"), 16, 600, palette.textPrimaryColor()));
        v->addWidget(galleryText(QStringLiteral("42.7 GB of 500 GB used"), 14, 400, colors.successColor));
        v->addStretch();
        HoverCard::Options options;
        options.padding = QMargins(18, 18, 18, 18);
        cards->addWidget(new HoverCard(body, options), 1);
    }
    {
        auto *body = new QWidget;
        auto *v = new QVBoxLayout(body);
        v->setContentsMargins(0, 0, 0, 0);
        auto *row = new QHBoxLayout;
        row->addWidget(new SettingsSectionIcon(galleryIcon(AppIcon::info),
                                               {colors.brandStrong, colors.brandBackground, colors.brandBorder, 40, 20}));
        row->addWidget(galleryText(QStringLiteral("Settings"), 16, 600, palette.textPrimaryColor()), 1);
        v->addLayout(row);
        v->addWidget(galleryText(QStringLiteral("Language, theme and connection mode"), 14, 400,
                                 palette.textSecondaryColor()));
        v->addStretch();
        v->addWidget(new GradientButton(QStringLiteral("Open"), [] {}, GradientButton::Options{false, false}));
        GlassCard::Options options;
        options.padding = QMargins(18, 18, 18, 18);
        // An empty action is enough to make the whole card tappable; without one it would be a
        // plain surface.
        options.onTap = [] {};
        cards->addWidget(new GlassCard(body, options), 1);
    }
    layout->addLayout(cards);

    TextStyle style;
    style.pixelSize = 14;
    style.color = palette.textPrimaryColor();
    auto *announcement = new RichContentView(galleryAnnouncement(), style, colors.infoColor);
    GlassPanel::Options panel;
    panel.padding = QMargins(20, 16, 20, 16);
    layout->addWidget(new GlassPanel(announcement, panel));

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addWidget(new GradientButton(QStringLiteral("Sign out"), [] {}, GradientButton::Options{true, true}));
    buttons->addWidget(new GradientButton(QStringLiteral("Later"), [] {}, GradientButton::Options{false, false}));
    buttons->addStretch();
    layout->addLayout(buttons);
    // Spare height collects below the buttons, so the content stays packed at the top of the page.
    layout->addStretch();

    auto page = std::make_unique<AnimatedBackground>(column);
    // The toast positions below use the same 1000 and 720; change them together.
    page->resize(1000, 720);
    if (withToasts) {
        const std::pair<ToastType, QString> toasts[] = {
            {ToastType::success, QStringLiteral("Saved")},
            {ToastType::error, QStringLiteral("Connection failed: the node did not answer in time")},
            {ToastType::warning, QStringLiteral("Your plan expires in 3 days")},
            {ToastType::info, QStringLiteral("已是最新版本")},
        };
        // Toasts are stacked upwards from 12 px above the bottom edge. The list is walked
        // backwards, so the last entry sits lowest and the first ends on top, in reading order.
        int y = 720 - 12;
        for (auto it = std::rbegin(toasts); it != std::rend(toasts); ++it) {
            // The page owns the toast. It is created after the column, so it lies above the
            // content, and before the page is shown, so it appears together with it.
            auto *toast = new ToastView(it->second, it->first, page.get());
            const int height = toast->heightForWidth(380);
            // y is first the toast's bottom and then its top. A toast 48 px high would go from 708
            // to 660, and after the 8 px gap the next one would end at 652.
            y -= height;
            toast->setGeometry(1000 - 16 - 380, y, 380, height);
            // No ToastMessenger runs these toasts, so their progress is set by hand.
            toast->setProgress(1.0);
            y -= 8;
        }
    }
    return page;
}

} // namespace solvane::test

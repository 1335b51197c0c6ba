#pragma once

#include "ui/app_colors.h"
#include "ui/blur_intensity.h"

#include <QColor>
#include <QMargins>
#include <QWidget>

#include <functional>

class QPainter;
#include <optional>

namespace solvane::ui {

// A box's fill, outline and corners.
struct BoxDecoration {
    std::optional<QColor> color;
    std::optional<GradientSpec> gradient; // wins over color
    std::optional<QColor> borderColor;
    qreal borderWidth = 1.0;
    qreal borderRadius = 0.0;
};

void paintBoxDecoration(QPainter &painter, const QRectF &box, const BoxDecoration &decoration);

// The frosted card: a translucent rounded box around a child, optionally
// tappable and highlighted in an accent colour.
class GlassCard : public QWidget {
    Q_OBJECT
public:
    struct Options {
        BlurIntensity blur = BlurIntensity::medium;
        std::optional<QMargins> padding;
        std::optional<QMargins> margin;
        qreal borderRadius = 16;
        bool isHighlighted = false;
        std::optional<QColor> accentColor;
        std::function<void()> onTap;
        std::optional<BoxDecoration> decoration; // replaces the card's own look entirely
        std::optional<QColor> borderColor;
        std::optional<QColor> backgroundColor;
    };

    GlassCard(QWidget *child, Options options, QWidget *parent = nullptr);
    explicit GlassCard(QWidget *child, QWidget *parent = nullptr);

    const Options &options() const { return m_options; }
    // What the card paints in the current theme.
    BoxDecoration effectiveDecoration() const;

private:
    Options m_options;
};

// A GlassCard without a tap action, used for page sections.
class GlassPanel : public GlassCard {
    Q_OBJECT
public:
    struct Options {
        std::optional<QMargins> padding;
        std::optional<QMargins> margin;
        qreal borderRadius = 16;
        bool isHighlighted = false;
        std::optional<QColor> accentColor;
        BlurIntensity blur = BlurIntensity::subtle;
    };

    GlassPanel(QWidget *child, Options options, QWidget *parent = nullptr);
    explicit GlassPanel(QWidget *child, QWidget *parent = nullptr);
};

} // namespace solvane::ui

#pragma once

#include "ui/app_icons.h"
#include "ui/cached_layer.h"
#include "ui/pressable_area.h"

#include <QString>

#include <optional>

class QFontMetrics;

namespace solvane::ui {

// The shared button: a gradient-filled primary (red when destructive) or a
// quiet secondary one, with a centred label and an optional glyph before it.
class GradientButton : public PressableArea {
    Q_OBJECT
public:
    struct Options {
        bool isPrimary = true;
        bool isDestructive = false;
    };

    GradientButton(const QString &label, std::function<void()> onTap, Options options, QWidget *parent = nullptr);
    GradientButton(const QString &label, std::function<void()> onTap, QWidget *parent = nullptr)
        : GradientButton(label, std::move(onTap), Options{}, parent)
    {
    }

    QString label() const { return m_label; }
    // A glyph before the label, in the label's colour; none by default.
    void setLeadingIcon(AppIcon icon);
    std::optional<AppIcon> leadingIcon() const { return m_icon; }
    bool isPrimary() const { return m_style.isPrimary; }
    bool isDestructive() const { return m_style.isDestructive; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRectF faceRect() const;
    QFont labelFont() const;

    int contentWidth(const QFontMetrics &metrics) const;

    QString m_label;
    Options m_style;
    std::optional<AppIcon> m_icon;
    CachedLayer m_face;
};

} // namespace solvane::ui

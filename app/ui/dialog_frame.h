#pragma once

#include "ui/cached_layer.h"

#include <QColor>
#include <QMargins>
#include <QWidget>

namespace solvane::ui {

// The rounded, nearly opaque surface that dialog bodies sit on.
class DialogSurface : public QWidget {
    Q_OBJECT
public:
    struct Look {
        QColor lightFill;
        QColor darkFill;
        qreal borderRadius;
        QMargins padding;
    };

    DialogSurface(QWidget *child, Look look, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    // The fill of the current theme.
    QColor fill() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Look m_look;
    QWidget *m_child;
    CachedLayer m_layer;
};

// The standard dialog body: radius 24, padding 24.
class DialogFrame : public DialogSurface {
    Q_OBJECT
public:
    explicit DialogFrame(QWidget *child, QWidget *parent = nullptr);
};

// A dialog body with the caller's padding and radius and the strong frosted look.
class GlassDialog : public DialogSurface {
    Q_OBJECT
public:
    GlassDialog(QWidget *child, QMargins padding, qreal borderRadius, QWidget *parent = nullptr);
};

} // namespace solvane::ui

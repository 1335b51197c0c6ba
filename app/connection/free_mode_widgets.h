#pragma once

#include "connection/free_mode_glyphs.h"

#include <QAbstractButton>
#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

class QLabel;

namespace solvane::connection {

// A position that slides to each new target over a fixed time (ease-out
// cubic); the owner repaints on every step.
class SlidingValue : public QObject {
    Q_OBJECT
public:
    SlidingValue(int durationMs, QWidget *owner);
    qreal value() const;
    void slideTo(qreal target);

private:
    QVariantAnimation m_animation;
    qreal m_target = 0;
};

// A round icon button of the free-mode screen.
class GlyphButton : public QAbstractButton {
    Q_OBJECT
public:
    GlyphButton(FreeGlyph glyph, int side, QWidget *parent = nullptr);

    FreeGlyph glyph() const { return m_glyph; }
    // The glyph's colour; the theme's secondary text colour when unset.
    void setGlyphColor(const QColor &color);
    QSize sizeHint() const override { return {m_side, m_side}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    FreeGlyph m_glyph;
    int m_side;
    QColor m_color;
};

// A turning progress arc; it turns only while shown.
class Spinner : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTurnMs = 900;

    explicit Spinner(int side, QWidget *parent = nullptr);
    void setColor(const QColor &color);
    QSize sizeHint() const override { return {m_side, m_side}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_side;
    QColor m_color;
    QVariantAnimation m_turn;
};

// A rounded, solid-coloured button with a white label and an optional glyph.
class PillButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PillButton(QWidget *parent = nullptr);

    void setFill(const QColor &fill);
    void setGlyph(std::optional<FreeGlyph> glyph) { m_glyph = glyph; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_fill;
    std::optional<FreeGlyph> m_glyph;
};

// A one-line label that ends in an ellipsis when it does not fit.
class ElidedLabel : public QWidget {
    Q_OBJECT
public:
    ElidedLabel(int pixelSize, int weight, QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const { return m_text; }
    void setColor(const QColor &color);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QColor m_color;
};

// A plain label in the kit's font.
QLabel *makeFreeLabel(const QString &text, int pixelSize, int weight, QWidget *parent = nullptr);
void setLabelColor(QLabel *label, const QColor &color);

} // namespace solvane::connection

#pragma once

#include "ui/app_icons.h"

#include <QColor>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <exception>

class QPainter;
class QVBoxLayout;

namespace solvane::store {

// A label of the store pages: plain text always (panel names and messages are
// never rich text), in the interface font.
QLabel *plainLabel(const QString &text, int pixelSize, int weight = 400, QWidget *parent = nullptr);
void setLabelColor(QLabel *label, const QColor &color);

// The message of a panel refusal (EncryptedHttpException, CoreApiException),
// else the failure's text form.
QString failureMessage(std::exception_ptr error);
// The failure's text form ("EncryptedHttpException(400): ...").
QString failureText(std::exception_ptr error);

// A rounded tinted box with a line of text (status badges, chips).
class Chip : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text CONSTANT)
public:
    Chip(const QString &text, const QColor &color, qreal fillOpacity, bool withDot, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    // The text's colour where the tint itself would not stand out from its
    // own fill (the tint is the default).
    void setInk(const QColor &ink);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QColor m_color;
    QColor m_ink;
    qreal m_fillOpacity;
    bool m_withDot;
};

// Plain text wrapped to at most maxLines lines, the last cut with an ellipsis.
class ElidedText : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text CONSTANT)
public:
    ElidedText(const QString &text, int pixelSize, int maxLines, QWidget *parent = nullptr);
    // The same in a given weight (CSS, 100..900).
    ElidedText(const QString &text, int pixelSize, int weight, int maxLines, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setColor(const QColor &color);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QFont m_font;
    int m_maxLines;
    QColor m_color;
};

// A kit glyph in a rounded box tinted with its colour (row and card icons).
class IconTile : public QWidget {
    Q_OBJECT
public:
    IconTile(ui::AppIcon icon, const QColor &color, int side, QWidget *parent = nullptr);
    ui::AppIcon icon() const { return m_icon; }
    QSize sizeHint() const override { return {m_side, m_side}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ui::AppIcon m_icon;
    QColor m_color;
    int m_side;
};

// A rounded box of color at opacity (the tinted backgrounds of chips and icons).
void paintTintedBox(QPainter &painter, const QRectF &box, QColor color, qreal opacity, qreal radius);

// A column without margins on a new widget, for the body of a card.
QVBoxLayout *bodyColumn(QWidget *body, int spacing);
// A section panel around body with the same padding on every side.
QWidget *paddedPanel(QWidget *body, int padding);

// A heading of a page section, in the primary text colour.
QLabel *sectionHeading(const QString &text, int pixelSize = 18);

} // namespace solvane::store

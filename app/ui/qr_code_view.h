#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

namespace solvane::ui {

// A QR code drawn from text: dark modules on white, scaled to whole pixels per
// module inside a white quiet border of `margin` pixels, centred in the widget.
class QrCodeView : public QWidget {
    Q_OBJECT
public:
    enum class Level { low, medium, quartile, high };

    explicit QrCodeView(QWidget *parent = nullptr);
    QrCodeView(const QString &text, Level level, int margin, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }
    // False when the text could not be encoded (too long for any version).
    bool isEncoded() const { return !m_modules.isNull(); }
    // One pixel per module, black on white, without the border.
    const QImage &modules() const { return m_modules; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void encode();

    QString m_text;
    Level m_level = Level::low;
    int m_margin = 10;
    QImage m_modules;
};

// The module image of `text`, or a null image when it cannot be encoded.
QImage encodeQrModules(const QString &text, QrCodeView::Level level);

} // namespace solvane::ui

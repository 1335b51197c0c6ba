#pragma once

#include <QColor>
#include <QWidget>

namespace solvane::account {

// The device page's line glyphs, drawn as vectors so they stay sharp.
enum class DeviceGlyph { windowsDesktop, macLaptop, computer, androidPhone, iPhone, devices, info, error, remove };

// The glyph for a device type as the panel names it ("windows", "macos",
// "linux", "android", "ios"; any case); anything else is the generic one.
DeviceGlyph osIconFor(const QString &deviceType);

// One glyph at a fixed size in one colour.
class DeviceGlyphView : public QWidget {
    Q_OBJECT
public:
    DeviceGlyphView(DeviceGlyph glyph, int size, QWidget *parent = nullptr);

    DeviceGlyph glyph() const { return m_glyph; }
    void setColor(const QColor &color);
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    DeviceGlyph m_glyph;
    QColor m_color = Qt::black;
};

} // namespace solvane::account

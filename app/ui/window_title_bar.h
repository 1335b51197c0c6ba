#pragma once

#include <QWidget>

class QLabel;

namespace solvane::ui {

class WindowControls;

// The title bar of the frameless window: pressing and dragging moves the
// window, a double click toggles maximise, the window buttons sit at the right.
class WindowTitleBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 38;
    static constexpr int kHorizontalPadding = 12;

    explicit WindowTitleBar(QWidget *parent = nullptr);

    // The main window names itself at the left; other bars leave it empty.
    void setTitle(const QString &title);
    WindowControls *controls() const { return m_controls; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QLabel *m_title;
    WindowControls *m_controls;
};

} // namespace solvane::ui

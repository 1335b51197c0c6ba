#pragma once

#include <QWidget>

class QHBoxLayout;

namespace solvane::shell {

// The signed-in shell's own strip above its content: it moves the frameless
// window and toggles maximise on a double click. Its right end holds the
// window controls.
class ShellTitleBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 38;

    explicit ShellTitleBar(QWidget *parent = nullptr);

    // Where the window controls go, at the right.
    QHBoxLayout *controlsSlot() const { return m_controls; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QHBoxLayout *m_controls;
};

} // namespace solvane::shell

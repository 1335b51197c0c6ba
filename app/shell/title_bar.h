#pragma once

#include <QWidget>

class QLabel;

namespace solvane::shell {

// The window's own title bar: the window is frameless, so this strip moves it
// and offers minimise, maximise and close.
class TitleBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 36;

    explicit TitleBar(QWidget *parent = nullptr);
    void setTitle(const QString &title);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QLabel *m_title;
};

} // namespace solvane::shell

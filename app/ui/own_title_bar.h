#pragma once

#include <QObject>
#include <QPointer>

namespace solvane::ui {

// Marks a page that brings its own title bar: while the page is shown in the
// main window, the window's title bar stays hidden under it; it shows again
// once no shown page brings its own.
class OwnTitleBar : public QObject {
    Q_OBJECT
public:
    explicit OwnTitleBar(QWidget *page);
    ~OwnTitleBar() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void release();

    QWidget *m_page;
    QPointer<QWidget> m_windowTitleBar;
};

} // namespace solvane::ui

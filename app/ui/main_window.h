#pragma once

#include <QWidget>

class QStackedWidget;

namespace solvane::ui {

class WindowTitleBar;

// The frameless main window: the application's own title bar above the root
// view. Until the first frame is released it shows only its background.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kInitialSize{1000, 720};
    static constexpr QSize kMinimumSize{800, 600};
    static constexpr int kCornerRadius = 12;

    explicit MainWindow(QWidget *parent = nullptr);

    void setRootView(QWidget *root);
    QWidget *rootView() const { return m_root; }
    WindowTitleBar *titleBar() const { return m_titleBar; }

    // While intercepted, a close request (the desktop's close command) leaves
    // the window open; either way it is reported through closeRequested.
    void setCloseIntercepted(bool intercepted) { m_closeIntercepted = intercepted; }
    bool isCloseIntercepted() const { return m_closeIntercepted; }

    // Applies the window options once: title, size, minimum size, centred.
    void applyWindowOptions(const QString &title);
    // Shows the window as the active one (restoring it when minimised), then focuses it.
    void showWhenReady();
    // Paints a frame even while the window is hidden, as the first frame is
    // built before the window is shown.
    void buildFrame();

Q_SIGNALS:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void revealContent();

    WindowTitleBar *m_titleBar;
    QStackedWidget *m_content;
    QWidget *m_heldCover;
    QWidget *m_root = nullptr;
    bool m_optionsApplied = false;
    bool m_closeIntercepted = false;
};

} // namespace solvane::ui

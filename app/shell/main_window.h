#pragma once

#include <QWidget>

class QStackedWidget;

namespace solvane::shell {

class TitleBar;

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
    TitleBar *titleBar() const { return m_titleBar; }

    // Applies the window options once: title, size, minimum size, centred.
    void applyWindowOptions(const QString &title);
    // Shows the window as the active one (restoring it when minimised), then focuses it.
    void showWhenReady();
    // Paints a frame even while the window is hidden, as the first frame is
    // built before the window is shown.
    void buildFrame();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void revealContent();

    TitleBar *m_titleBar;
    QStackedWidget *m_content;
    QWidget *m_heldCover;
    QWidget *m_root = nullptr;
    bool m_optionsApplied = false;
};

} // namespace solvane::shell

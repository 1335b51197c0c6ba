#pragma once

#include <QEasingCurve>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <chrono>
#include <functional>

class QLabel;
class QStackedWidget;

namespace solvane::ui {
class BackgroundVeil;
class PressableArea;
}

namespace solvane::shell {
// The shell's content area: the five tab pages kept alive in a stack, or one
// sub page under its "Go back" header; the whole area fades for a tab switch.
class ShellContent : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kFadeDuration{180};
    static constexpr int kBackButtonSize = 48;
    static QEasingCurve fadeCurve();

    explicit ShellContent(QWidget *parent = nullptr);

    void addTab(QWidget *page);
    // An index beyond the tabs shows the first.
    void showTab(int index);
    int shownTab() const;
    QWidget *tab(int index) const;

    // Replaces the open sub page (the old one is deleted). The header shows
    // title's text, taken again when the language changes; no title leaves
    // out the header.
    void showSubPage(QWidget *page, std::function<QString()> title);
    void closeSubPage();
    QWidget *subPage() const { return m_subPage; }
    QString subPageTitle() const;
    ui::PressableArea *backButton() const { return m_backButton; }

    // Out: towards opacity 0; in: back to 1.
    void fade(bool out);
    qreal opacity() const;

Q_SIGNALS:
    void backRequested();

private:
    QStackedWidget *m_stack;
    QStackedWidget *m_tabs;
    QWidget *m_subPageArea;
    QWidget *m_header;
    QLabel *m_title;
    std::function<QString()> m_titleText;
    ui::PressableArea *m_backButton;
    QPointer<QWidget> m_subPage;
    ui::BackgroundVeil *m_veil;
    QVariantAnimation m_fade;
    bool m_fadingOut = false;
};

} // namespace solvane::shell

/*
 * Takes what it displays as one State value through setState, and reports what the user does
 * through signals: tabChosen carries the index of the entry and themeToggleRequested asks for the
 * other theme. Neither signal carries a State, so the code that handles one decides which State to
 * pass back.
 */
#pragma once

#include "connection/shell_status.h"

#include <QList>
#include <QWidget>

class QLabel;

namespace solvane::ui {
class PressableArea;
}

namespace solvane::shell {
class ShellNavItem;

// The signed-in shell's sidebar: brand tile, the tab entries, the theme card,
// the connection status chip and the version footer.
class ShellSidebar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 220;
    static constexpr const char *kBuildNumber = "125";

    // Left at its defaults, a State describes an idle, disconnected shell on tab 0 with an empty
    // name.
    struct State {
        int currentTab = 0;
        connection::ShellStatus status = connection::ShellStatus::disconnected;
        bool busy = false;
        QString appName;
    };

    explicit ShellSidebar(QWidget *parent = nullptr);

    void setState(const State &state);
    // The reference is valid only while the sidebar lives.
    const QList<ShellNavItem *> &items() const { return m_items; }
    ui::PressableArea *themeCard() const { return m_themeCard; }
    QString themeChipText() const;
    QString statusText() const;

Q_SIGNALS:
    void tabChosen(int index);
    void themeToggleRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *brandTile();
    QWidget *themeCardBody();
    QWidget *statusChip();
    QWidget *footer();
    void refresh();

    State m_state;
    QList<ShellNavItem *> m_items;
    QLabel *m_brandName = nullptr;
    ui::PressableArea *m_themeCard = nullptr;
    QLabel *m_themeIcon = nullptr;
    QLabel *m_themeTitle = nullptr;
    QLabel *m_themeChip = nullptr;
    QLabel *m_statusDot = nullptr;
    QLabel *m_statusCaption = nullptr;
    QLabel *m_statusText = nullptr;
};

} // namespace solvane::shell

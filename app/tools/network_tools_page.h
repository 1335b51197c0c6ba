#pragma once

#include "tools/network_tools_state.h"
#include "tools/tool_dependencies.h"

#include <QWidget>

#include <array>

class QLabel;
class QLineEdit;
class QScrollArea;

namespace solvane::ui {
class PressableArea;
}

namespace solvane::tools {

class ToolCard;

// The network tools sub page: a title, a subtitle and one card per tool, in
// one vertical scroll view. It takes nothing from its host; everything it
// shows lives in its own state and goes with the page.
class NetworkToolsPage : public QWidget {
    Q_OBJECT
public:
    explicit NetworkToolsPage(QWidget *parent = nullptr);
    NetworkToolsPage(ToolDependencies dependencies, QWidget *parent);

    NetworkToolsPageState &state() { return *m_state; }
    ToolCard *card(Tool tool) const { return m_cards.at(std::size_t(tool)); }
    ui::PressableArea *speedModeButton(SpeedTestMode mode) const { return m_modeButtons.at(std::size_t(mode)); }
    QLineEdit *domainField() const { return m_domainField; }
    QLineEdit *pingHostField() const { return m_pingHostField; }
    QLineEdit *tcpingHostField() const { return m_tcpingHostField; }
    QLineEdit *tcpingPortField() const { return m_tcpingPortField; }

    // Puts the trimmed result on the clipboard and says so; a blank one is ignored.
    void copyToolResult(const QString &result);

private:
    void showContent();
    QWidget *buildContent();
    QWidget *speedModeRow();
    QLineEdit *inputField(const QString &text, const QString &hint, void (NetworkToolsPageState::*store)(const QString &));
    QWidget *contentOf(Tool tool);
    void refresh();
    void applyTheme();

    NetworkToolsPageState *m_state;
    QScrollArea *m_scroll = nullptr;
    std::array<ToolCard *, kAllTools.size()> m_cards{};
    std::array<ui::PressableArea *, 3> m_modeButtons{};
    std::array<QLabel *, 3> m_modeLabels{};
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QLabel *m_speedModeCaption = nullptr;
    QLineEdit *m_domainField = nullptr;
    QLineEdit *m_pingHostField = nullptr;
    QLineEdit *m_tcpingHostField = nullptr;
    QLineEdit *m_tcpingPortField = nullptr;
};

} // namespace solvane::tools

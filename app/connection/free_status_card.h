#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;

namespace solvane::ui {
class HoverCard;
}

namespace solvane::connection {

class ElidedLabel;
class PillButton;
class Spinner;

// The Connect tab's status: a tinted circle with a spinner or the state's
// glyph, the status text and the selected node, and the Connect / Disconnect
// button, disabled while busy.
class FreeStatusCard : public QWidget {
    Q_OBJECT
public:
    struct State {
        bool connected = false;
        bool busy = false;
        QString nodeName; // empty: nothing selected
    };

    explicit FreeStatusCard(std::function<void()> onToggle, QWidget *parent = nullptr);

    void setState(const State &state);
    PillButton *button() const { return m_button; }
    QString statusText() const;

private:
    class Badge;

    void applyColors();

    State m_state;
    Badge *m_badge;
    QLabel *m_status;
    ElidedLabel *m_node;
    PillButton *m_button;
};

} // namespace solvane::connection

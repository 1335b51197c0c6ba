#pragma once

#include <QWidget>

#include <functional>

namespace solvane::connection {

class FreeModeController;

// The free mode's tab bodies that come from elsewhere: the network tools page
// and the settings page belong to other rooms, so the shell that composes the
// screen hands in how to build them. A builder left empty gives a blank tab.
struct FreeModeTabs {
    // Tab 0, the tab the screen opens on.
    std::function<QWidget *(QWidget *parent)> tools;
    // Tab 3; its connection-mode choice goes to the screen's own controller.
    std::function<QWidget *(FreeModeController &controller, QWidget *parent)> settings;
};

} // namespace solvane::connection

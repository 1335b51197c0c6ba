#pragma once

class QWidget;

namespace solvane::ui {

// What the window manager does for the application's own title bar and tray;
// each acts on the top-level window of the widget given.

// Shows the window as the active one (restored first when minimised), then focuses it.
void showMainWindow(QWidget *widget);
// Hides the window; the application keeps running.
void hideMainWindow(QWidget *widget);
// The red title-bar button: hides the main window while its close is
// intercepted (a tray can bring it back); otherwise asks it to close, which
// quits the application. Any other window is hidden.
void hideOrCloseMainWindow(QWidget *widget);
void minimizeMainWindow(QWidget *widget);
// Un-maximises a maximised window, maximises any other.
void toggleMaximize(QWidget *widget);
// Lets the window move with the pointer that is pressed now.
void startWindowDrag(QWidget *widget);

} // namespace solvane::ui

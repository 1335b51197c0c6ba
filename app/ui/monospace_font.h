#pragma once

#include <QFont>

namespace solvane::ui {

// "Menlo" where it is installed, else the system's fixed-pitch font.
QFont monospaceFont(int pixelSize, int weight = 400);

} // namespace solvane::ui

#pragma once

#include <QStringList>

namespace solvane::ui {

// The interface's own faces: the system's Noto Sans CJK SC, and for the symbols
// it lacks DejaVu Sans and Noto Sans Math, each cut at build time to the
// characters the interface writes and built into the program. They stand in the
// interface's families just before the system's CJK families, so that where no
// platform font comes first the interface's texts load a few small faces
// instead of faces of tens of thousands of glyphs; any other character falls
// through to the system's families. A build without them has none.
inline constexpr char kInterfaceCjkFamily[] = "Solvane Sans SC";
QStringList interfaceFontFamilies();

// Registers the faces with the font database once per process; later calls do
// nothing. Needs the GUI application. False where this build has no such faces.
bool registerInterfaceFonts();

} // namespace solvane::ui

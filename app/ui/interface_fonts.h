#pragma once

namespace solvane::ui {

// The family of the interface's own CJK faces: the system's Noto Sans CJK SC cut
// to the characters the interface writes, built into the program. It stands in
// the interface's families just before the system's CJK families, so that where
// no platform font comes first the interface's texts load two small faces
// instead of two of some 65,000 glyphs each; any other character falls through
// to the system's families.
inline constexpr char kInterfaceCjkFamily[] = "Solvane Sans SC";

// Registers the faces with the font database once per process; later calls do
// nothing. Needs the GUI application. False where this build has no such faces.
bool registerInterfaceFonts();

} // namespace solvane::ui

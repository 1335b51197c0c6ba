#pragma once

namespace solvane::shell {

// The application's entry: runs the start-up sequence and the event loop.
int appMain(int argc, char **argv);

} // namespace solvane::shell

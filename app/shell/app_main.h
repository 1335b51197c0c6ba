#pragma once

#include <functional>

class QApplication;

namespace solvane::shell {

// What the host program adds to the application before anything else runs
// (its lifecycle channel, the proxy restore at termination).
using HostSetUp = std::function<void(QApplication &)>;

// The application's entry: runs the start-up sequence and the event loop.
int appMain(int argc, char **argv, const HostSetUp &hostSetUp = {});

} // namespace solvane::shell

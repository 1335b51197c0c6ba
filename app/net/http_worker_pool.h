#pragma once

class QThreadPool;

namespace solvane::net {

// Threads for blocking network work (transfers, raw sockets, name lookups), kept
// apart from the global pool so a slow lookup cannot starve other work. SIGPIPE
// is blocked in these threads, so a write to a closed socket fails with EPIPE.
QThreadPool &networkWorkers();

// Blocks SIGPIPE for the calling thread; every job of networkWorkers() calls it.
void blockSigpipeInThisThread();

} // namespace solvane::net

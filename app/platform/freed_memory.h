#pragma once

namespace solvane::platform {

// Hands the pages of freed heap memory back to the system. The allocator keeps
// what start-up freed (parsed texts, decoded images, the key exchange's
// buffers) for reuse, holes included; once start-up has settled most of it
// would stay unused for the rest of the run. Does nothing where the allocator
// has no such call.
void returnFreedMemory();

} // namespace solvane::platform

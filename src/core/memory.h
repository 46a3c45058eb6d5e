#pragma once
// Giving freed memory back to the system. The allocator keeps in its arenas what a large
// answer (a query over every memo, an image) freed, for reuse; an idle host would hold it for
// good. Each worker thread may also get an arena of its own, which multiplies what is kept.
#include <chrono>

namespace quenlow::memory {

// Caps the allocator's arenas; call before the first thread starts.
void limit_arenas(int count);

// Once no call has come for `quiet` (or at the latest five times that after the first call),
// hands the allocator's free pages back to the system. Cheap to call after every piece of
// work: one thread waits for the moment.
void release_when_quiet(std::chrono::milliseconds quiet = std::chrono::seconds(2));

}  // namespace quenlow::memory

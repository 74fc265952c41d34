#pragma once
// The calling thread's place in the scheduler.
namespace platform {

// The calling thread (and, where the system passes it on, the threads it starts) yields the
// processor to the window's thread: long background work, never something the user waits to see.
// Does nothing where the system does not allow it.
void lowerThreadPriority() noexcept;

} // namespace platform

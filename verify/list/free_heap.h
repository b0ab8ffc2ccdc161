#pragma once
// Handing the heap's free memory back to the system. No Qt; any thread.

// Gives the heap memory that is free back to the system, and with it does the allocator's
// deferred work on every block freed since: glibc keeps small freed blocks aside and merges them
// all at its next large allocation, wherever that is, so a million rows' texts freed in pieces
// would otherwise cost a single later allocation (a paint of the window) tens of milliseconds.
// After a few thousand blocks were freed it takes a fraction of a millisecond. A failure is
// ignored.
void ReturnFreeHeap();

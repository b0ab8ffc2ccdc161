#pragma once
// Every check opens its own connection, so a run with many workers holds about as many sockets
// at once; the usual soft limit of 1024 open files is too small for 1000 workers.

// Raises the process's soft limit of open files to its hard limit. True when the soft limit is at
// the hard limit afterwards. Any thread may call it; calling it again is harmless.
bool RaiseOpenFileLimit();

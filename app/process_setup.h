#pragma once
// Process-wide settings made once by start-up. No Qt; main thread.

// Raises the soft limit of open files to the hard limit: each worker holds sockets of its own,
// and a thousand workers need more than the usual soft limit of 1024. A failure is ignored.
void RaiseOpenFileLimit();

// Hands the memory that start-up left free back to the system (the working-set trim).
// A failure is ignored.
void TrimWorkingSet();

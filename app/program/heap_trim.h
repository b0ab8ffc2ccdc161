#pragma once
// The working-set trim at the end of start-up. No Qt; main thread.

// Hands the heap memory that start-up left free back to the system. A failure is ignored.
void TrimWorkingSet();

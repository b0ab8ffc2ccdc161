#pragma once
// Room in the process's descriptor table, made before thousands of clients need it.
//
// Linux grows a process's descriptor table by doubling, and while it grows every other thread
// that opens a descriptor waits; with threads sharing the table each growth also waits for the
// kernel to retire the old one. Thousands of workers opening their first sockets together would
// go through every doubling in turn, all of them stalled. Growing it once, up to the open-file
// limit, turns that into one growth.

// Grows the table to the current soft open-file limit (at most GROWN_DESCRIPTOR_TABLE entries)
// the first time it is called; later calls do nothing. Any thread; those that call it while it
// grows the table wait for it. Nothing fails: a table that cannot grow now grows later on demand.
void GrowDescriptorTableOnce();

inline constexpr int GROWN_DESCRIPTOR_TABLE = 65'536;

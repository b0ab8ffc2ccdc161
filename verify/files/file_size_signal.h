#pragma once
// A write past the file-size limit (ulimit -f) must fail like a full disk, with EFBIG, and be
// reported as one; the kernel's SIGXFSZ would instead end the process on the spot, with no word
// and a cut-off line left behind.

// Ignores SIGXFSZ for the whole process. Call it once at start-up, before any file is written.
// Cannot fail in any way that matters: the signal's disposition is then the one it had.
void IgnoreFileSizeSignal();

#pragma once

// Process-wide signal settings made once at program start, before any window
// or database work.

// A write that would make a file larger than the process's file-size limit
// (ulimit -f) raises SIGXFSZ, which ends the process without a word. Ignored,
// the write fails instead (EFBIG), and the database engine reports the failure
// as an error that reaches the user like any other. No-op where the signal
// does not exist.
void IgnoreFileSizeLimitSignal();

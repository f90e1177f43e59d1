#pragma once

#include <cstdio>

namespace testsupport {

// Windows' C library buffers the whole output of a program that writes to a
// pipe, and a program that crashes loses it: unbuffered, what a test printed
// before a crash reaches the log, and a run that printed nothing never began
// its tests (tests/windows/run-under-wine.sh relies on that).
inline void UnbufferOutput() {
#ifdef _WIN32
    std::setvbuf(stdout, nullptr, _IONBF, 0);
#endif
}

}  // namespace testsupport

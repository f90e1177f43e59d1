/*
 * Sets one signal's handling, compiled only where the platform defines SIGXFSZ.
 */
#include "ui/window/ProcessSignals.h"

#include <csignal>

void IgnoreFileSizeLimitSignal() {
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

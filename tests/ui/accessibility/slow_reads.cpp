// Preloaded into the program by the Orca end-to-end test (LD_PRELOAD) to make
// a small file's check last as long as a large file's: every read of a page
// or more from a database file (a name ending in .s3db) first sleeps
// DBTEST_SLOW_READ_US microseconds. The engine reads its files with pread64.

#include <dlfcn.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

bool IsDatabaseFile(int fd) {
    char target[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
    if (length <= 0) return false;
    const std::string name(target, static_cast<std::size_t>(length));
    return name.size() > 5 && name.compare(name.size() - 5, 5, ".s3db") == 0;
}

useconds_t Delay() {
    static const useconds_t delay = [] {
        const char* text = std::getenv("DBTEST_SLOW_READ_US");
        return static_cast<useconds_t>(text ? std::strtoul(text, nullptr, 10) : 0);
    }();
    return delay;
}

}  // namespace

extern "C" ssize_t pread64(int fd, void* buffer, size_t count, off64_t offset) {
    using Pread = ssize_t (*)(int, void*, size_t, off64_t);
    static const auto real = reinterpret_cast<Pread>(dlsym(RTLD_NEXT, "pread64"));
    if (count >= 512 && Delay() > 0 && IsDatabaseFile(fd)) usleep(Delay());
    return real(fd, buffer, count, offset);
}

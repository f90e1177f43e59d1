#include "dbaccess/FileStamp.h"

#include "dbaccess/DatabasePath.h"

#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace dbaccess {

namespace {

// Offset of the change counter in the database header (4 bytes, big-endian).
constexpr long kChangeCounterOffset = 24;

#ifdef _WIN32
FileStamp::Part PartOf(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(WideFromUtf8(path).c_str(), GetFileExInfoStandard, &data)) return {};
    const auto size = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    const auto ticks = (std::int64_t{data.ftLastWriteTime.dwHighDateTime} << 32) | data.ftLastWriteTime.dwLowDateTime;
    return {true, size, ticks * 100};
}

std::FILE* OpenForReading(const std::string& path) { return _wfopen(WideFromUtf8(path).c_str(), L"rb"); }
#endif

std::uint32_t BigEndian(const unsigned char* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
           bytes[3];
}

#ifdef _WIN32
std::uint32_t ChangeCounter(const std::string& path) {
    std::FILE* file = OpenForReading(path);
    if (!file) return 0;
    unsigned char bytes[4] = {};
    const bool read = std::fseek(file, kChangeCounterOffset, SEEK_SET) == 0 && std::fread(bytes, 1, 4, file) == 4;
    std::fclose(file);
    return read ? BigEndian(bytes) : 0;
}

void StampFile(const std::string& path, FileStamp& stamp) {
    stamp.file = PartOf(path);
    if (stamp.file.exists) stamp.changeCounter = ChangeCounter(path);
}
#else
FileStamp::Part PartOf(const struct stat& status) {
    return {true, static_cast<std::uint64_t>(status.st_size),
            static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
}

// The file's size, time and change counter through one descriptor: this runs
// at every write of the program, so it costs a few system calls and no more.
void StampFile(const std::string& path, FileStamp& stamp) {
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) return;
    struct stat status {};
    unsigned char bytes[4] = {};
    if (fstat(file, &status) == 0) {
        stamp.file = PartOf(status);
        if (pread(file, bytes, sizeof bytes, kChangeCounterOffset) == static_cast<ssize_t>(sizeof bytes))
            stamp.changeCounter = BigEndian(bytes);
    }
    close(file);
}
#endif

FileStamp::Part LogPartOf(const std::string& logPath) {
#ifdef _WIN32
    return PartOf(logPath);
#else
    struct stat status {};
    return stat(logPath.c_str(), &status) == 0 ? PartOf(status) : FileStamp::Part{};
#endif
}

}  // namespace

std::optional<FileStamp> FileStamp::Of(const std::string& path) noexcept {
    try {
        FileStamp stamp;
        StampFile(path, stamp);
        stamp.log = LogPartOf(path + "-wal");
        // An empty log (the engine makes one as it first reads the file) holds
        // no change: the same as none.
        if (stamp.log.size == 0) stamp.log = {};
        return stamp;
    } catch (...) {
        return std::nullopt;  // no memory for the names
    }
}

}  // namespace dbaccess

/*
 * Asks the operating system for the attributes of a path, once for the database file and once, if
 * wanted, for its "-wal" companion, and joins both answers into one stamp to be compared as a
 * whole.
 */
#include "dbaccess/filecheck/FileStamp.h"

#include <new>

#include "dbaccess/DatabaseError.h"
#include "dbaccess/DatabasePath.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace dbaccess {

namespace {

FileStamp::Part PartOf(const std::string& path) {
#ifdef _WIN32
    WIN32_FILE_ATTRIBUTE_DATA data{};
    // A query that fails for whatever reason gives a Part with exists false, so an unreachable
    // path looks the same as an absent one.
    if (!GetFileAttributesExW(WideFromUtf8(path).c_str(), GetFileExInfoStandard, &data)) return {};
    FileStamp::Part part;
    part.exists = true;
    part.size = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    // Kept in the file time's own 100 ns ticks: only compared, never converted.
    part.modified = static_cast<std::int64_t>((std::uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) |
                                              data.ftLastWriteTime.dwLowDateTime);
    return part;
#else
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return {};
    FileStamp::Part part;
    part.exists = true;
    part.device = static_cast<std::uint64_t>(status.st_dev);
    part.inode = static_cast<std::uint64_t>(status.st_ino);
    part.size = static_cast<std::uint64_t>(status.st_size);
    // Seconds and nanoseconds become one count: 2 s and 5 ns give 2000000005.
    part.modified = static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    return part;
#endif
}

}  // namespace

FileStamp FileStamp::Of(const std::string& path, bool withLog) {
    try {
        FileStamp stamp;
        stamp.file = PartOf(path);
        if (withLog) stamp.log = PartOf(path + "-wal");
        // Clears the whole part, since the time or inode of an empty log would make otherwise
        // equal stamps differ.
        if (stamp.log.size == 0) stamp.log = {};
        return stamp;
    } catch (const std::bad_alloc&) {
        throw OutOfMemoryError();  // no memory for the names
    }
}

}  // namespace dbaccess

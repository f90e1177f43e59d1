#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace dbaccess {

// What the file system tells of a database file and its write-ahead log
// without opening either: which file it is, its size and its modification
// time. Taken with stat alone, since closing any descriptor of the file would
// drop the locks the engine holds on it.
struct FileStamp {
    struct Part {
        bool exists = false;
        std::uint64_t device = 0;  // with `inode`: which file (0 where the system does not say)
        std::uint64_t inode = 0;
        std::uint64_t size = 0;
        std::int64_t modified = 0;  // in the system's own ticks
        bool operator==(const Part&) const = default;
        // Whether both name the same file, where the system says which file
        // a path names (not on Windows, where the answer is no).
        bool SameFileAs(const Part& other) const {
            return exists && other.exists && (device != 0 || inode != 0) && device == other.device &&
                   inode == other.inode;
        }
    };
    Part file;
    Part log;

    bool operator==(const FileStamp&) const = default;

    // The stamp of the database at `path` (UTF-8) now. An empty log (the
    // engine makes one as it first reads the file) counts as none; so does
    // any log when `withLog` is false (for a caller that knows there is none).
    // Raises OutOfMemoryError only.
    static FileStamp Of(const std::string& path, bool withLog = true);
};

}  // namespace dbaccess

#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace dbaccess {

// What a database file looks like on disk, as far as any write to it shows:
// the size and modification time of the file and of its write-ahead log, and
// the change counter in the file's header, which every commit in a
// rollback-journal file increments.
struct FileStamp {
    struct Part {
        bool exists = false;
        std::uint64_t size = 0;
        std::int64_t modifiedNs = 0;
        bool operator==(const Part&) const = default;
    };
    Part file;
    Part log;
    std::uint32_t changeCounter = 0;

    bool operator==(const FileStamp&) const = default;

    // The stamp of the database at `path` (UTF-8) now; nullopt when it cannot be read.
    static std::optional<FileStamp> Of(const std::string& path) noexcept;
};

}  // namespace dbaccess

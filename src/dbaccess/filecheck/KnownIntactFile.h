#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "dbaccess/filecheck/FileStamp.h"

namespace dbaccess {

// What a connection remembers of its database file between statements: the
// file as it was when it was last checked, or after this program's own last
// write since. While the file still looks so, and (where the connection
// knows) no other connection has committed to it, nothing else has written
// to it and the next write needs no check.
//
// Others' commits are counted by the engine on one connection (its
// "PRAGMA data_version"): the count remembered belongs to the connection
// that read it and ends with it; the stamp outlives it.
class KnownIntactFile {
public:
    // True once the file is known intact (until forgotten).
    bool Known() const noexcept { return stamp_.has_value(); }

    // Whether the file is known intact and, stamped `now`, looks as it did
    // then, with nobody else's commit since where the count is known:
    // `othersCommitsNow()` gives the count now (nullopt: cannot tell), and
    // is asked only then.
    template <typename CountNow>
    bool Unchanged(const FileStamp& now, CountNow othersCommitsNow) const {
        return stamp_ && *stamp_ == now && (!othersCommits_ || othersCommitsNow() == othersCommits_);
    }

    // The file, stamped `now` with the write lock held, has just been checked
    // (or found unchanged since): known intact, with `othersCommits` the
    // connection's count of others' commits now.
    void Remember(const FileStamp& now, std::int64_t othersCommits) noexcept;
    // This connection's own write transaction has ended, leaving the file
    // stamped `now`. A commit by another program before or after the stamp
    // changes the count of others' commits, which the next write and the
    // closing compare with the one remembered: the file stays known intact
    // only where that count is known.
    void NoteOwnWrite(const FileStamp& now) noexcept;
    // The connection that counted others' commits has closed. Closing may
    // fold a write-ahead log back into the file `path`: still the program's
    // own change, so the file is stamped again (and forgotten when it cannot
    // be). A file without a log does not change on closing.
    void NoteConnectionClosed(const std::string& path) noexcept;
    void Forget() noexcept;

private:
    std::optional<FileStamp> stamp_;
    std::optional<std::int64_t> othersCommits_;
};

}  // namespace dbaccess

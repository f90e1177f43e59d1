/*
 * Keeps a stamp and a commit count that are remembered together; an own write renews only the
 * stamp, and closing drops the count.
 */
#include "dbaccess/filecheck/KnownIntactFile.h"

namespace dbaccess {

void KnownIntactFile::Remember(const FileStamp& now, std::int64_t othersCommits) noexcept {
    stamp_ = now;
    othersCommits_ = othersCommits;
}

void KnownIntactFile::NoteOwnWrite(const FileStamp& now) noexcept {
    // After a close the count is gone, so a write ending before the next Remember forgets the
    // file.
    if (!stamp_ || !othersCommits_) return Forget();
    stamp_ = now;
}

void KnownIntactFile::NoteConnectionClosed(const std::string& path) noexcept {
    othersCommits_.reset();
    if (!stamp_ || !stamp_->log.exists) return;
    try {
        stamp_ = FileStamp::Of(path);
    } catch (...) {
        Forget();
    }
}

void KnownIntactFile::Forget() noexcept {
    stamp_.reset();
    othersCommits_.reset();
}

}  // namespace dbaccess

#pragma once

// A chunk source for the tests of the result store's memory: the system's
// chunks, counted, and a request that fails on demand.

#include <cstddef>
#include <cstdint>
#include <map>
#include <new>
#include <vector>

#include "dbaccess/rows/ChunkSource.h"

namespace dbtest {

class CountingChunkSource : public dbaccess::ChunkSource {
public:
    ~CountingChunkSource() override {
        // A chunk left over is reported by the test that checks Live(); this
        // keeps the test process itself clean.
        for (const auto& [chunk, bytes] : live_) dbaccess::SystemChunks().Release(chunk, bytes);
    }

    void* Allocate(std::size_t bytes) override {
        ++requests_;
        if (requests_ == failAt_ || (failFrom_ > 0 && requests_ >= failFrom_)) throw std::bad_alloc();
        void* chunk = dbaccess::SystemChunks().Allocate(bytes);
        try {
            live_.emplace(chunk, bytes);
            sizes_.push_back(bytes);
        } catch (...) {
            dbaccess::SystemChunks().Release(chunk, bytes);
            throw;
        }
        return chunk;
    }

    void Release(void* chunk, std::size_t bytes) noexcept override {
        const auto found = live_.find(chunk);
        if (found == live_.end() || found->second != bytes) {
            ++badReleases_;
            return;
        }
        live_.erase(found);
        dbaccess::SystemChunks().Release(chunk, bytes);
    }

    void Discard(void* chunk, std::size_t bytes, std::size_t keep) noexcept override {
        if (live_.count(chunk) == 0) ++badReleases_;
        dbaccess::SystemChunks().Discard(chunk, bytes, keep);
    }

    // Request n (1-based, counted from now) fails; the others are served.
    void FailRequest(std::int64_t n) {
        requests_ = 0;
        failAt_ = n;
        failFrom_ = 0;
    }
    // Request n and every later one fail.
    void FailFrom(std::int64_t n) {
        requests_ = 0;
        failAt_ = 0;
        failFrom_ = n;
    }
    void Heal() { failAt_ = failFrom_ = 0; }

    std::size_t Live() const { return live_.size(); }
    // True when the `bytes` from `piece` on lie inside one chunk handed out and not given back.
    bool Holds(const char* piece, std::size_t bytes) const {
        for (const auto& [chunk, size] : live_) {
            const char* begin = static_cast<const char*>(chunk);
            if (piece >= begin && piece < begin + size) return bytes <= static_cast<std::size_t>(begin + size - piece);
        }
        return false;
    }
    // Chunks given back that were never handed out, or with another size.
    int BadReleases() const { return badReleases_; }
    // Sizes of the chunks handed out, in order.
    const std::vector<std::size_t>& Sizes() const { return sizes_; }

private:
    std::int64_t requests_ = 0;
    std::int64_t failAt_ = 0;
    std::int64_t failFrom_ = 0;
    std::map<void*, std::size_t> live_;
    std::vector<std::size_t> sizes_;
    int badReleases_ = 0;
};

}  // namespace dbtest

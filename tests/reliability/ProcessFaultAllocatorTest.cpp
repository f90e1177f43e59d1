// The process-wide allocation fault injector: what it counts and fails.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/mman.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "dbaccess/rows/ChunkSource.h"
#include "support/ProcessFaultAllocator.h"
#include "support/TempDir.h"

namespace reliability {
namespace {

using testsupport::Persistence;
using testsupport::ProcessFaultAllocator;

// Disarms however a test ends.
struct Armed {
    // A fatal ASSERT returns from the test body early, so the disarming sits in a destructor; a
    // FromThenOn plan left armed would go on failing allocations after the test.
    ~Armed() { ProcessFaultAllocator::Disarm(); }
};

TEST(ProcessFaultAllocatorTest, FailsTheNthRequestOfThisCodeTheLibraryAndTheEngine) {
    const Armed armed;
    // operator new from this code, then malloc, then a string grown by the C++ library.
    ProcessFaultAllocator::FailAt(1, Persistence::Once);
    // Request 1 is the vector object itself, so its buffer for 100 numbers is never asked for.
    EXPECT_THROW(std::make_unique<std::vector<int>>(100), std::bad_alloc);
    void* memory = std::malloc(64);
    EXPECT_NE(memory, nullptr) << "only the first request fails";
    std::free(memory);

    ProcessFaultAllocator::FailAt(1, Persistence::Once);
    EXPECT_EQ(std::malloc(64), nullptr);

    std::string text = "short";
    ProcessFaultAllocator::FailAt(1, Persistence::Once);
    EXPECT_THROW(text.append(1000, 'x'), std::bad_alloc);
    // An append that throws leaves the string as it was.
    EXPECT_EQ(text, "short");

    // The engine's own allocator.
    ProcessFaultAllocator::FailAt(1, Persistence::FromThenOn);
    EXPECT_EQ(sqlite3_malloc(100), nullptr);
    ProcessFaultAllocator::Disarm();
    // At least one rather than exactly one: with FromThenOn each further request inside the
    // engine's call fails and counts too.
    EXPECT_GE(ProcessFaultAllocator::Injected(), 1);
}

TEST(ProcessFaultAllocatorTest, FailsTheResultStoresMappedChunksButNoFileMapping) {
    const Armed armed;
    dbaccess::ChunkSource& system = dbaccess::SystemChunks();
    for (const std::size_t bytes : {dbaccess::kHugePageBytes, 3 * dbaccess::kHugePageBytes + 5}) {
        ProcessFaultAllocator::FailAt(1, Persistence::Once);
        EXPECT_THROW(system.Allocate(bytes), std::bad_alloc) << bytes;
        ProcessFaultAllocator::Disarm();
        // The count stays readable after Disarm, and it is 1 in both passes, so each FailAt has to
        // start it afresh.
        EXPECT_EQ(ProcessFaultAllocator::InjectedMappings(), 1) << bytes;
    }

    // A file's mapping is no allocation: it passes however many fail.
    const testsupport::TempDir dir;
    const std::string path = dir.File("mapped");
    std::FILE* file = std::fopen(path.c_str(), "w+");
    ASSERT_NE(file, nullptr);
    std::fputs("mapped bytes", file);
    // The mapping shows the file, not stdio's buffer, so the 12 bytes must be written out before
    // mmap.
    std::fflush(file);
    ProcessFaultAllocator::FailAt(1, Persistence::FromThenOn);
    void* mapped = mmap(nullptr, 12, PROT_READ, MAP_SHARED, fileno(file), 0);
    // Disarmed before the checks, because building strings and failure messages may allocate.
    ProcessFaultAllocator::Disarm();
    ASSERT_NE(mapped, MAP_FAILED);
    EXPECT_EQ(std::string(static_cast<const char*>(mapped), 12), "mapped bytes");
    munmap(mapped, 12);
    std::fclose(file);
    EXPECT_EQ(ProcessFaultAllocator::Injected(), 0);
}

TEST(ProcessFaultAllocatorTest, CountsOnlyTheArmingThreadAndStopsWhenDisarmed) {
    const Armed armed;
    std::atomic<bool> go{false};
    bool otherThreadAllocated = false;
    std::thread other([&] {  // started before arming: starting a thread allocates
        while (!go) std::this_thread::yield();
        auto* values = new (std::nothrow) std::vector<int>(100);
        otherThreadAllocated = values != nullptr;
        delete values;
    });
    ProcessFaultAllocator::FailAt(1, Persistence::FromThenOn);
    go = true;
    // The join also makes the other thread's write to the plain bool visible to the check below.
    other.join();
    EXPECT_TRUE(otherThreadAllocated);
    EXPECT_EQ(ProcessFaultAllocator::Counted(), 0);

    ProcessFaultAllocator::Disarm();
    const auto kept = std::make_unique<std::vector<int>>(100);
    EXPECT_EQ(kept->size(), 100u);

    ProcessFaultAllocator::Count();
    const std::vector<int> counted(10);
    const auto alsoCounted = std::make_unique<int>(1);
    // The two are the buffer of the ten-element vector and the int; the vector object itself lies
    // on the stack. Count() only counts, so nothing was injected.
    EXPECT_EQ(ProcessFaultAllocator::Counted(), 2);
    EXPECT_EQ(ProcessFaultAllocator::Injected(), 0);
}

}  // namespace
}  // namespace reliability

#pragma once

// The two tables most rows of the benchmark table read: a large one and a
// small one of the same shape (testsupport::CreateLargeTable), in a temporary
// folder that goes with them.

#include <cstdio>
#include <string>

#include "support/SampleDatabase.h"
#include "support/TempDir.h"

namespace benchtable {

struct LargeAndSmallTables {
    LargeAndSmallTables(long largeRows, long smallRows) : large(dir.File("large.s3db")), small(dir.File("small.s3db")) {
        std::fprintf(stderr, "creating a table of %ld rows...\n", largeRows);
        testsupport::CreateLargeTable(large, largeRows);
        testsupport::CreateLargeTable(small, smallRows);
    }

    testsupport::TempDir dir;
    std::string large;
    std::string small;
};

}  // namespace benchtable

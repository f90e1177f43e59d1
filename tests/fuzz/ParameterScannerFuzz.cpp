// Fuzz target: the layer's parameter scanner against the engine. On any text
// the scanner must end and list distinct, non-empty names; wherever the engine
// prepares the text as one statement, the scanner's names must be exactly the
// engine's own `:` parameter names, in the same order. The input is also
// tried after a few statement openings, so that a fragment such as ":a::x"
// meets the engine inside a statement it can prepare.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "dbaccess/ParameterScanner.h"
#include "support/EngineParameters.h"

namespace {

void Print(const char* label, const std::vector<std::string>& names) {
    std::fprintf(stderr, "%s:", label);
    for (const std::string& name : names) std::fprintf(stderr, " [%s]", name.c_str());
    std::fprintf(stderr, "\n");
}

[[noreturn]] void Fail(const char* what, const std::vector<std::string>& scanned) {
    std::fprintf(stderr, "%s\n", what);
    Print("scanner", scanned);
    std::abort();
}

void Compare(const testsupport::EngineParameters& engine, std::string_view sql) {
    const std::vector<std::string> scanned = dbaccess::ScanParameterNames(sql);
    const std::set<std::string> distinct(scanned.begin(), scanned.end());
    if (distinct.size() != scanned.size()) Fail("a name is listed twice", scanned);
    if (distinct.count("")) Fail("an empty name is listed", scanned);

    if (const auto engineNames = engine.ColonNames(sql); engineNames && *engineNames != scanned) {
        Print("engine", *engineNames);
        Fail("the scanner and the engine read different parameter names", scanned);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const testsupport::EngineParameters engine;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    Compare(engine, input);
    struct Frame {
        const char* opening;
        const char* closing;
    };
    for (const Frame& frame : {Frame{"select ", ""}, Frame{"select * from t where a = ", ""},
                               Frame{"insert into adm (f_user) values(", ")"}}) {
        Compare(engine, frame.opening + std::string(input) + frame.closing);
    }
    return 0;
}

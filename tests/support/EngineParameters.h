#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace testsupport {

// The engine's own reading of a statement's `:name` markers, to hold the
// layer's parameter scanner against. Statements are only prepared, never run,
// on a private in-memory database whose tables `adm`, `t` and `u` give texts
// something to name.
class EngineParameters {
public:
    EngineParameters();
    ~EngineParameters();
    EngineParameters(const EngineParameters&) = delete;
    EngineParameters& operator=(const EngineParameters&) = delete;

    // The distinct names (without the colon) of the text's `:` markers in the
    // order the engine numbers them, or nothing when the text does not prepare
    // to exactly one statement, as the layer requires. Pragmas are refused.
    std::optional<std::vector<std::string>> ColonNames(std::string_view sql) const;

private:
    sqlite3* db_ = nullptr;
};

}  // namespace testsupport

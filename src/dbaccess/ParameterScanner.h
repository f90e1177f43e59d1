#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dbaccess {

// Names of the `:name` parameter markers in an SQL text, each distinct name once,
// in order of first appearance. Markers inside string literals, quoted
// identifiers ("x", [x], `x`) and comments do not count, and neither does `::`.
// A name is a run of ASCII letters, digits, '_', '$' and non-ASCII bytes
// (as the engine reads it); names are compared exactly, as the engine binds them.
std::vector<std::string> ScanParameterNames(std::string_view sql);

}  // namespace dbaccess

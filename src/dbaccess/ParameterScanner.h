#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dbaccess {

// Names of the `:name` parameter markers in an SQL text, each distinct name once,
// in order of first appearance, read exactly as the engine reads them: a name
// runs over ASCII letters, digits, '_', '$' and non-ASCII bytes, may hold "::"
// and may end in a "(...)" suffix (":a::b" and ":a(b)" are one name each).
// Markers inside string and blob literals, quoted identifiers ("x", [x], `x`),
// comments and other kinds of marker ($x, @x, #x, ?N) do not count, and the text
// ends at its first zero byte. Names are compared exactly, as the engine binds them.
std::vector<std::string> ScanParameterNames(std::string_view sql);

}  // namespace dbaccess

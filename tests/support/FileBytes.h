#pragma once

#include <string>

namespace testsupport {

// The whole content of the file at `utf8Path`; empty when it cannot be read.
std::string ReadFileBytes(const std::string& utf8Path);
// Makes the file at `utf8Path` hold exactly `bytes`.
void WriteFileBytes(const std::string& utf8Path, const std::string& bytes);

}  // namespace testsupport

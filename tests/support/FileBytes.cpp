/*
 * Reads and writes whole files in binary mode, so that line ends and other bytes pass unchanged;
 * PathFromUtf8 turns the UTF-8 path into the one the streams open.
 */
#include "support/FileBytes.h"

#include <fstream>
#include <iterator>

#include "support/TempDir.h"

namespace testsupport {

std::string ReadFileBytes(const std::string& utf8Path) {
    std::ifstream in(PathFromUtf8(utf8Path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFileBytes(const std::string& utf8Path, const std::string& bytes) {
    std::ofstream(PathFromUtf8(utf8Path), std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace testsupport

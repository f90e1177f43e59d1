/*
 * Builds paths beside an executable by text alone, and asks the platform where the running
 * executable lies. The joining functions take the path and its style as arguments, so they give
 * the same result on every platform. RunningExecutablePath has one branch per platform, and each
 * throws when the system call fails. On Windows the name arrives as UTF-16 and passes through
 * Utf8FromWide before it is returned.
 */
#include "dbaccess/DatabasePath.h"

#include <stdexcept>

#if defined(_WIN32)
#include <windows.h>
#elif defined(__APPLE__)
#include <mach-o/dyld.h>

#include <vector>
#else
#include <filesystem>
#endif

namespace dbaccess {

std::string PathBeside(std::string_view executablePath, std::string_view fileName, PathStyle style) {
    // The colon matters for a path such as "C:app.exe", which gives "C:test.s3db" and so stays on
    // its drive.
    const std::string_view separators = style == PathStyle::Windows ? "\\/:" : "/";
    const std::size_t last = executablePath.find_last_of(separators);
    // The separator is kept: in "/opt/app/run" the last one is at 8, so 9 characters remain. With
    // no separator the result is the bare file name.
    const std::size_t directoryLength = last == std::string_view::npos ? 0 : last + 1;
    std::string path(executablePath.substr(0, directoryLength));
    path += fileName;
    return path;
}

std::string DatabasePathBeside(std::string_view executablePath, PathStyle style) {
    return PathBeside(executablePath, kDatabaseFileName, style);
}

bool HasDriveLetter(std::string_view path) {
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

#ifdef _WIN32
std::string Utf8FromWide(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int length = static_cast<int>(wide.size());
    // The first call only measures. The length is passed explicitly, so no terminator is counted
    // or written.
    const int bytes = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), length, nullptr, 0, nullptr,
                                          nullptr);
    std::string utf8(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
    // Without this check a failure would give an empty directory, and the
    // database would be looked for in the working directory instead.
    if (bytes <= 0 ||
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), length, utf8.data(), bytes, nullptr,
                            nullptr) != bytes)
        throw std::runtime_error("Cannot spell the executable's file name in UTF-8 (error " +
                                 std::to_string(GetLastError()) + ")");
    return utf8;
}

std::wstring WideFromUtf8(std::string_view utf8) {
    const int bytes = static_cast<int>(utf8.size());
    // Zero means either empty or invalid input, and both end as an empty name.
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), bytes, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0 && MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), bytes, wide.data(), length) !=
                          length)
        wide.clear();
    return wide;
}
#endif

std::string RunningExecutablePath() {
#if defined(_WIN32)
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) throw std::runtime_error("Cannot tell the executable's file name");
        // A name that does not fit is cut and reported with the full buffer size, so only a
        // smaller length proves it complete. Otherwise the buffer doubles, from 260 to 520 and so
        // on, and the call is repeated.
        if (length < buffer.size()) {
            buffer.resize(length);
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    return Utf8FromWide(buffer);
#elif defined(__APPLE__)
    std::uint32_t size = 0;
    // With a size of 0 this call fails on purpose and stores the size needed.
    _NSGetExecutablePath(nullptr, &size);
    std::vector<char> buffer(size + 1, '\0');
    if (_NSGetExecutablePath(buffer.data(), &size) != 0)
        throw std::runtime_error("Cannot tell the executable's file name");
    // Built from the pointer, so the string ends at the terminator and leaves out the buffer's
    // spare bytes.
    return std::string(buffer.data());
#else
    std::error_code error;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) throw std::runtime_error("Cannot tell the executable's file name: " + error.message());
    return path.string();
#endif
}

}  // namespace dbaccess

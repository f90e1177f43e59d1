#pragma once

#include <string>
#include <string_view>

namespace dbaccess {

// Which file-name convention a path follows.
enum class PathStyle { Posix, Windows };

#ifdef _WIN32
inline constexpr PathStyle kNativePathStyle = PathStyle::Windows;
#else
inline constexpr PathStyle kNativePathStyle = PathStyle::Posix;
#endif

// The name of the database file the program works on.
inline constexpr std::string_view kDatabaseFileName = "test.s3db";

// The database path beside an executable: everything in `executablePath` up to
// and including its last separator (POSIX: '/'; Windows: '\', '/' or a drive
// colon, whichever comes last), followed by "test.s3db". Nothing is checked on disk.
std::string DatabasePathBeside(std::string_view executablePath, PathStyle style = kNativePathStyle);
// The same rule for any file name.
std::string PathBeside(std::string_view executablePath, std::string_view fileName,
                       PathStyle style = kNativePathStyle);

// Full file name of the running executable. Throws std::runtime_error if the
// system cannot tell it, or (Windows) cannot spell it in UTF-8.
std::string RunningExecutablePath();

#ifdef _WIN32
// The UTF-8 spelling of a UTF-16 path. Throws std::runtime_error for text that
// has none (a lone surrogate): a path spelled approximately names another file.
std::string Utf8FromWide(std::wstring_view wide);
// The UTF-16 spelling of a UTF-8 path, for the system's wide-character calls.
// Invalid UTF-8 gives an empty name, which names no file.
std::wstring WideFromUtf8(std::string_view utf8);
#endif

// True for a path that starts with a drive letter and a colon ("E:\x", "c:").
bool HasDriveLetter(std::string_view path);

}  // namespace dbaccess

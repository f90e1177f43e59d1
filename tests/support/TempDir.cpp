/*
 * Converts file names between UTF-8 strings and paths, and keeps a randomly named folder for as
 * long as its TempDir object lives.
 */
#include "support/TempDir.h"

#include <random>
#include <stdexcept>

namespace testsupport {

std::filesystem::path PathFromUtf8(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::filesystem::path MemoryFolder() {
    std::error_code error;
    // With an error_code a failed lookup yields false instead of throwing, so the system's
    // temporary folder is used.
    if (std::filesystem::is_directory("/dev/shm", error)) return "/dev/shm";
    return std::filesystem::temp_directory_path();
}

// create_directory reports whether it made the folder, so a name another
// process took in the meantime is simply skipped (mkdtemp is POSIX only).
TempDir::TempDir(const std::filesystem::path& base) {
    std::random_device seed;
    std::mt19937_64 random(seed());
    constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = "dbtest-";
        // sizeof counts the closing null, so 37 - 1 gives indexes 0 to 35.
        for (int i = 0; i < 10; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
        if (std::filesystem::create_directory(base / name)) {
            path_ = base / name;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder in " + Utf8(base));
}

TempDir::~TempDir() {
    std::error_code ignored;
    // An exception leaving a destructor ends the program, so a failed removal passes silently and
    // may leave files behind.
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace testsupport

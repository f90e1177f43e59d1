#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

// A path from a UTF-8 name, the encoding the program hands to the engine. A
// plain std::string would be read in the system's narrow code page on Windows.
std::filesystem::path PathFromUtf8(const std::string& utf8);
// The UTF-8 spelling of a path, as the program passes it to the engine.
std::string Utf8(const std::filesystem::path& path);

// /dev/shm where it exists (memory-backed, so a commit costs no disk sync),
// else the system's temporary folder.
std::filesystem::path MemoryFolder();

// A fresh folder under `parent` (the system's temporary folder unless
// given), removed with everything in it.
class TempDir {
public:
    explicit TempDir(const std::filesystem::path& parent = std::filesystem::temp_directory_path());
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // The UTF-8 name of `name` (UTF-8 too) inside the folder.
    std::string File(const std::string& name) const { return Utf8(path_ / PathFromUtf8(name)); }

private:
    std::filesystem::path path_;
};

}  // namespace testsupport

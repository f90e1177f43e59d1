#pragma once

// The helper programs of the Windows-only tests: built beside the test
// program, copied where a case needs them, started and waited for.

#include <windows.h>

#include <filesystem>
#include <string>

#include "dbaccess/DatabasePath.h"
#include "support/TempDir.h"

namespace dbtest {

// `name` in the folder of the running test program.
inline std::filesystem::path BesideThisProgram(const char* name) {
    return testsupport::PathFromUtf8(dbaccess::RunningExecutablePath()).parent_path() / name;
}

// Starts `program` with no window and waits for it to end: its exit code, or
// GetLastError() with the top bit set when it could not start.
inline DWORD RunToCompletion(const std::filesystem::path& program) {
    std::wstring commandLine = L"\"" + program.wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &process))
        return GetLastError() | 0x80000000u;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return exitCode;
}

}  // namespace dbtest

// The table of engine entry points (engine/Api.h). On Windows the engine is
// linked in, and a sqlite3.dll beside the executable takes its place. Elsewhere
// it is the system's shared library, loaded when the first connection opens:
// the window paints without waiting for it.

// The real entry points here, not the table's names for them.
#define SQLITE_CORE 1
#include <sqlite3ext.h>

#include <string>

#include "engine/Api.h"

#include "dbaccess/DatabaseError.h"
#include "dbaccess/DatabasePath.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

// The engine entry points the layer (and its tests) call, by the names of the
// table's members: sqlite3_api->NAME is sqlite3_NAME.
#define DBACCESS_ENGINE_ENTRY_POINTS(X)                                                                         \
    X(bind_blob64) X(bind_double) X(bind_int64) X(bind_null) X(bind_parameter_index) X(bind_parameter_name)     \
    X(bind_text64) X(busy_handler) X(busy_timeout) X(close_v2) X(column_count) X(column_int64)                  \
    X(column_name) X(column_text) X(column_value) X(compileoption_used) X(db_config) X(db_filename)             \
    X(db_release_memory) X(errmsg) X(errstr) X(exec) X(extended_errcode) X(extended_result_codes)               \
    X(file_control) X(finalize) X(free) X(get_autocommit) X(libversion) X(libversion_number) X(next_stmt)       \
    X(open_v2) X(prepare_v2) X(progress_handler) X(reset) X(sql) X(step) X(stmt_readonly) X(stmt_status)        \
    X(value_blob) X(value_bytes) X(value_double) X(value_int64) X(value_text)                                   \
    X(value_type) X(vfs_find) X(vfs_register)
// The few whose member is named otherwise: Y(member, name).
#define DBACCESS_ENGINE_RENAMED_ENTRY_POINTS(Y) Y(interruptx, interrupt)

#ifdef _WIN32
namespace {

constexpr sqlite3_api_routines LinkedEngine() {
    sqlite3_api_routines table{};
#define DBACCESS_TAKE_LINKED_AS(member, name) table.member = sqlite3_##name;
#define DBACCESS_TAKE_LINKED(name) DBACCESS_TAKE_LINKED_AS(name, name)
    DBACCESS_ENGINE_ENTRY_POINTS(DBACCESS_TAKE_LINKED)
    DBACCESS_ENGINE_RENAMED_ENTRY_POINTS(DBACCESS_TAKE_LINKED_AS)
#undef DBACCESS_TAKE_LINKED
#undef DBACCESS_TAKE_LINKED_AS
    return table;
}

// Filled before any code runs: no other file's start-up code can find it empty.
constinit const sqlite3_api_routines linkedEngine = LinkedEngine();

}  // namespace

// Points at the linked engine from the start, so that the layer's own tests
// may call the engine before any connection opens.
const sqlite3_api_routines* sqlite3_api = &linkedEngine;
#else
namespace {

// The table taken from the shared library `library`; false, with the first
// function it lacks in `missing`, when it lacks one.
bool TakeFrom(void* library, sqlite3_api_routines& table, std::string& missing) {
#define DBACCESS_TAKE_FROM_LIBRARY_AS(member, name)                                                   \
    table.member = reinterpret_cast<decltype(table.member)>(dlsym(library, "sqlite3_" #name));       \
    if (!table.member && missing.empty()) missing = "sqlite3_" #name;
#define DBACCESS_TAKE_FROM_LIBRARY(name) DBACCESS_TAKE_FROM_LIBRARY_AS(name, name)
    DBACCESS_ENGINE_ENTRY_POINTS(DBACCESS_TAKE_FROM_LIBRARY)
    DBACCESS_ENGINE_RENAMED_ENTRY_POINTS(DBACCESS_TAKE_FROM_LIBRARY_AS)
#undef DBACCESS_TAKE_FROM_LIBRARY
#undef DBACCESS_TAKE_FROM_LIBRARY_AS
    return missing.empty();
}

sqlite3_api_routines sharedEngine{};

// A program that links the engine itself (the layer's tests do) has it from
// its start, before any connection opens; the program itself has not.
// (Looked up among the symbols already loaded: no file is opened for it.)
const sqlite3_api_routines* EngineAlreadyLoaded() {
    if (!dlsym(RTLD_DEFAULT, "sqlite3_libversion_number")) return nullptr;
    std::string missing;
    if (!TakeFrom(RTLD_DEFAULT, sharedEngine, missing)) return nullptr;
    return &sharedEngine;
}

}  // namespace

const sqlite3_api_routines* sqlite3_api = EngineAlreadyLoaded();
#endif

namespace dbaccess::detail {

namespace {

bool engineChosen = false;
std::string engineOrigin;

[[noreturn]] void RefuseEngine(const std::string& engine, const std::string& reason) {
    throw DatabaseError("cannot use the SQLite engine \"" + engine + "\": " + reason, SQLITE_CANTOPEN);
}

#ifdef _WIN32
// The system's own words for an error code, without the line break it ends with.
std::string SystemMessage(DWORD code) {
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring wide = text ? text : L"";
    LocalFree(text);
    while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L' ')) wide.pop_back();
    std::string message;
    try {
        message = Utf8FromWide(wide);
    } catch (const std::exception&) {
    }
    return message.empty() ? "error " + std::to_string(code) : message;
}

// Fills the table from the DLL at `path`. The DLL stays loaded for the rest
// of the program: connections hold its code.
const sqlite3_api_routines* LoadDll(const std::string& path) {
    HMODULE dll = LoadLibraryExW(WideFromUtf8(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!dll) RefuseEngine(path, SystemMessage(GetLastError()));
    static sqlite3_api_routines table{};
    sqlite3_api_routines loaded{};
    std::string missing;
#define DBACCESS_TAKE_FROM_DLL_AS(member, name)                                                       \
    loaded.member = reinterpret_cast<decltype(loaded.member)>(                                        \
        reinterpret_cast<void (*)()>(GetProcAddress(dll, "sqlite3_" #name)));                          \
    if (!loaded.member && missing.empty()) missing = "sqlite3_" #name;
#define DBACCESS_TAKE_FROM_DLL(name) DBACCESS_TAKE_FROM_DLL_AS(name, name)
    DBACCESS_ENGINE_ENTRY_POINTS(DBACCESS_TAKE_FROM_DLL)
    DBACCESS_ENGINE_RENAMED_ENTRY_POINTS(DBACCESS_TAKE_FROM_DLL_AS)
#undef DBACCESS_TAKE_FROM_DLL
#undef DBACCESS_TAKE_FROM_DLL_AS
    if (!missing.empty()) {
        FreeLibrary(dll);
        RefuseEngine(path, "it has no function " + missing);
    }
    if (loaded.libversion_number() < kOldestEngineVersion) {
        const std::string text = loaded.libversion();
        FreeLibrary(dll);
        RefuseEngine(path, "it is SQLite " + text + "; the program needs SQLite 3.31.0 or later");
    }
    table = loaded;
    return &table;
}
#else
// Loads the system's engine library; it stays loaded for the rest of the
// program, as connections hold its code.
const sqlite3_api_routines* LoadSharedEngine() {
    void* library = dlopen(DBACCESS_ENGINE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* reason = dlerror();
        RefuseEngine(DBACCESS_ENGINE_LIBRARY, reason ? reason : "it cannot be loaded");
    }
    sqlite3_api_routines loaded{};
    std::string missing;
    if (!TakeFrom(library, loaded, missing)) RefuseEngine(DBACCESS_ENGINE_LIBRARY, "it has no function " + missing);
    if (loaded.libversion_number() < kOldestEngineVersion)
        RefuseEngine(DBACCESS_ENGINE_LIBRARY, std::string("it is SQLite ") + loaded.libversion() +
                                                  "; the program needs SQLite 3.31.0 or later");
    sharedEngine = loaded;
    return &sharedEngine;
}
#endif

}  // namespace

void RequireEngine() {
    if (engineChosen) return;
#ifdef _WIN32
    const std::string dll = PathBeside(RunningExecutablePath(), "sqlite3.dll");
    if (GetFileAttributesW(WideFromUtf8(dll).c_str()) != INVALID_FILE_ATTRIBUTES) {
        sqlite3_api = LoadDll(dll);
        engineOrigin = dll;
    }
#else
    if (!sqlite3_api) sqlite3_api = LoadSharedEngine();
#endif
    engineChosen = true;
}

std::string EngineOrigin() { return engineOrigin; }

}  // namespace dbaccess::detail

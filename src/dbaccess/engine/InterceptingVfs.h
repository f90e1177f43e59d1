#pragma once

#include "engine/Api.h"

namespace dbaccess::detail {

// The file operations an intercepting VFS asks about before it carries them out.
enum class VfsOp { Open, Read, Write, Sync, Truncate, Lock, Delete };

// Asked before each operation, with the bytes it moves (reads and writes;
// else 0): SQLITE_OK carries it out, any other code is returned in its place.
// Called on whichever thread uses the connection.
using VfsInterceptor = int (*)(VfsOp op, int bytes);

// Registers (once per name; never as the default) a VFS named `name` that
// passes every call on to the VFS `baseName` (nullptr: the engine's default),
// first asking `interceptor` about each operation of VfsOp. Returns the
// registered VFS's name, or raises DatabaseError when the base VFS does not
// exist or registration fails. Registration is for the program's whole run.
const char* RegisterInterceptingVfs(const char* name, const char* baseName, VfsInterceptor interceptor);

}  // namespace dbaccess::detail

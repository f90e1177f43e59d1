// Compiled by a test with only the public include path: it must be refused,
// because no layer above the database layer may reach the engine's headers.
#include "dbaccess/engine/Engine.h"

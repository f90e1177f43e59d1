#pragma once

#include <QString>

namespace ui {

inline constexpr const char* kUnknownErrorText = "An unknown error occurred";

// The message of the exception being handled, as the user is told it: the
// error's own text, "out of memory" for a bare std::bad_alloc (whose text
// tells a user nothing), kUnknownErrorText for what is no std::exception.
// Call it only inside a catch block.
QString CurrentErrorMessage();

}  // namespace ui

#pragma once

#include <string_view>

#include <QString>

namespace ui {

// How many characters of a text cell the grid shows at most.
inline constexpr int kShownCharacters = 300;

// The part of a UTF-8 text that the grid paints: its first line, cut to
// kShownCharacters characters, with an ellipsis when anything was left out.
// Only that part is converted, so a cell of many megabytes costs no more to
// show than a short one.
QString ShownCellText(std::string_view utf8);

}  // namespace ui

/*
 * Finds where the shown part ends by scanning bytes, stopping at the first line break or past the
 * character limit, and converts only that prefix.
 */
#include "ui/grid/ShownCellText.h"

namespace ui {

namespace {

constexpr QChar kEllipsis(0x2026);

// UTF-8 continuation bytes are 10xxxxxx, so C3 A9 counts as one character.
bool StartsCharacter(unsigned char byte) { return (byte & 0xC0) != 0x80; }

}  // namespace

QString ShownCellText(std::string_view utf8) {
    std::size_t end = 0;
    int characters = 0;
    bool cut = false;
    for (; end < utf8.size(); ++end) {
        const auto byte = static_cast<unsigned char>(utf8[end]);
        if (byte == '\n' || byte == '\r') {
            cut = true;
            break;
        }
        if (StartsCharacter(byte)) {
            // Tested at the 301st character's first byte: the 300th stays whole, and a text of
            // exactly 300 gets no ellipsis.
            if (characters == kShownCharacters) {
                cut = true;
                break;
            }
            ++characters;
        }
    }
    QString shown = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(end));
    if (cut) shown += kEllipsis;
    return shown;
}

}  // namespace ui

// The text the grid paints for a text cell: its first line, a few hundred
// characters at most, never a character cut in half.
#include <gtest/gtest.h>

#include <string>

#include "ui/grid/ShownCellText.h"

namespace {

const QString kEllipsis(QChar(0x2026));

std::string Repeat(const std::string& piece, int times) {
    std::string text;
    for (int n = 0; n < times; ++n) text += piece;
    return text;
}

TEST(ShownCellTextTest, ShowsTheFirstLineCutToItsFirstCharactersWithAnEllipsis) {
    const int limit = ui::kShownCharacters;
    const struct {
        std::string cell;
        QString shown;
    } cases[] = {
        {"", ""},
        {"abc", "abc"},
        {"one\ntwo", "one" + kEllipsis},
        {"one\r\ntwo", "one" + kEllipsis},
        {"one\rtwo", "one" + kEllipsis},
        {"\nsecond line", kEllipsis},
        {Repeat("x", limit), QString(limit, 'x')},
        {Repeat("x", limit + 1), QString(limit, 'x') + kEllipsis},
        // Two-byte and four-byte characters count as one each and stay whole.
        {Repeat("\xC3\xA9", limit), QString(limit, QChar(0xE9))},
        {Repeat("\xC3\xA9", limit + 1), QString(limit, QChar(0xE9)) + kEllipsis},
        {Repeat("\xF0\x9F\x99\x82", limit + 5), QString::fromUtf8(Repeat("\xF0\x9F\x99\x82", limit)) + kEllipsis},
    };
    for (const auto& c : cases) EXPECT_EQ(ui::ShownCellText(c.cell), c.shown) << c.cell.substr(0, 20);
}

}  // namespace

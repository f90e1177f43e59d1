/*
 * Builds the palette in two passes: colours shared by all colour groups, then dimmed text for the
 * disabled group.
 */
#include "DarkPalette.h"

#include <QColor>

namespace uitest {

QPalette DarkPalette() {
    const QColor window(0x35, 0x35, 0x35);
    const QColor base(0x2d, 0x2d, 0x2d);
    const QColor text(0xee, 0xee, 0xec);
    const QColor button(0x37, 0x37, 0x37);
    // Arguments go by position; from the button's grey of 55, light becomes about 71, dark 42 and
    // mid 48.
    QPalette palette(text, button, button.lighter(130), button.darker(130), button.darker(115), text, Qt::white, base,
                     window);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::AlternateBase, QColor(0x32, 0x32, 0x32));
    palette.setColor(QPalette::Highlight, QColor(0x15, 0x53, 0x9e));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, window);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, QColor(0x91, 0x91, 0x90));
    // Must follow the calls without a group: those set every group, so a later ButtonText would
    // undo the disabled grey.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, QColor(0x91, 0x91, 0x90));
    return palette;
}

}  // namespace uitest

// The keyboard on the command buttons: Enter, keypad Enter and Space each
// press the button that has the focus, once; Enter with a modifier does not.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest/QTest>

#include "WindowTest.h"
#include "ui/window/Unit1.h"

namespace {

struct Key {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int clicks;
};

class ButtonKeysTest : public uitest::WindowTest {};

TEST_F(ButtonKeysTest, EnterKeypadEnterAndSpacePressTheFocusedButton) {
    CreateTable();
    TForm1& form = ShowForm();

    const Key keys[] = {
        {"Return", Qt::Key_Return, Qt::NoModifier, 1},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, 1},
        {"Space", Qt::Key_Space, Qt::NoModifier, 1},
        {"Ctrl+Return", Qt::Key_Return, Qt::ControlModifier, 0},
        {"Shift+keypad Enter", Qt::Key_Enter, Qt::KeypadModifier | Qt::ShiftModifier, 0},
    };
    for (QPushButton* button : {form.Button3, form.Button1, form.Button2, form.Button12}) {
        for (const Key& key : keys) {
            SCOPED_TRACE(button->text().toStdString() + ", " + key.name);
            button->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(button->hasFocus());
            QSignalSpy clicked(button, &QPushButton::clicked);
            QTest::keyClick(button, key.key, key.modifiers);
            EXPECT_EQ(clicked.count(), key.clicks);
        }
    }
    EXPECT_TRUE(boxes_.Seen().empty()) << "a command failed";
    // Each "insert 50" ran once per key that presses it.
    EXPECT_EQ(form.Label2->text(), "OK");
}

}  // namespace

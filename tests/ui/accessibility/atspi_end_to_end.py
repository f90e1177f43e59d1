#!/usr/bin/python3
"""The program as a screen reader meets it, through AT-SPI.

Run by atspi-end-to-end.sh inside a private D-Bus session on a private X
display: starts the program with Qt's AT-SPI bridge on, presses "Connect",
"insert 50" and "all" through their accessible actions, enters the grid, moves
in it, opens a cell's editor and leaves it, and checks what an AT-SPI client (a screen reader such as
Orca) receives: the events and the tree. Prints what arrived at each step.

    atspi_end_to_end.py PATH/TO/dbtest   (test.s3db with table adm beside it)
"""

import sys

import pyatspi

from atspi_session import (Checks, click_to_activate, pump_until, settle, start_program, stop, wait_for_registry,
                           wait_for_window)

KEY_DOWN = 0xFF54  # X keysyms
KEY_TAB = 0xFF09
KEY_F2 = 0xFFBF
KEY_ESCAPE = 0xFF1B

checks = Checks()
check = checks.check
events = []


def on_event(event):
    try:
        source = event.source
        events.append((event.type, source.getRoleName(), source.name, event.detail1, source))
    except Exception as error:  # a source already gone
        events.append((event.type, "?", str(error), event.detail1, None))


def showing(obj):
    return obj.getState().contains(pyatspi.STATE_SHOWING)


def focused(obj):
    return obj.getState().contains(pyatspi.STATE_FOCUSED)


def notifications_shown():
    return [name for (kind, role, name, detail, _) in events
            if kind == "object:state-changed:showing" and role == "notification" and detail == 1]


def focus_events():
    return [(role, name) for (kind, role, name, detail, _) in events if kind == "focus:"]


def print_events(title):
    print(title)
    for (kind, role, name, detail, _) in events:
        print("    %-45s %-18s %-28r %s" % (kind, role, name, detail))


def child_named(parent, role, name):
    for child in parent:
        if child.getRoleName() == role and child.name == name:
            return child
    return None


def child_with_role(parent, role):
    for child in parent:
        if child.getRoleName() == role:
            return child
    return None


def press(button):
    action = button.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    action.doAction(names.index("Press"))


def main():
    program = sys.argv[1]
    app_process = None
    try:
        wait_for_registry()
        pyatspi.Registry.registerEventListener(
            on_event, "object:state-changed:showing", "object:state-changed:focused",
            "object:state-changed:selected", "object:property-change:accessible-name", "focus:",
            "window:activate")

        app_process = start_program(program)
        window = wait_for_window("dbtest")
        if not check(window is not None, "the program shows up on the accessibility bus as dbtest"):
            return
        buttons = {name: child_named(window, "push button", name)
                   for name in ("Connect", "insert 50", "all", "clear data")}
        table = child_with_role(window, "table")
        notification = child_with_role(window, "notification")
        print("The tree:")
        check(window.name == "Form1", "the window is Form1")
        check(all(buttons.values()), "the four buttons are push buttons named by their captions")
        check(table is not None and table.name == "Rows of adm", "the grid is a table named 'Rows of adm'")
        check(notification is not None and not showing(notification),
              "a notification is in the tree, not showing before any command")
        if not (all(buttons.values()) and table and notification):
            return
        settle()

        steps = [("Connect", "Database set to test.s3db"), ("insert 50", "OK"), ("all", "50 rows")]
        for button, result in steps:
            del events[:]
            press(buttons[button])
            pump_until(lambda: result in notifications_shown())
            settle()
            print_events('"%s" through its accessible action:' % button)
            check(notifications_shown() == [result],
                  "one notification shown, named %r: %r" % (result, notifications_shown()))
            check(notification.name == result and showing(notification),
                  "the notification reads %r and is showing" % result)
            label_renames = [name for (kind, role, name, _, _) in events
                             if kind.startswith("object:property-change:accessible-name") and role == "label"]
            check(len(label_renames) <= 2, "the progress label's name changed %d times" % len(label_renames))
            if button == "insert 50":
                check(child_named(window, "label", "OK") is not None, "the progress label reads OK")

        print("The grid after all:")
        grid = table.queryTable()
        check((grid.nRows, grid.nColumns) == (50, 2), "50 rows and 2 columns: %d, %d" % (grid.nRows, grid.nColumns))
        first, last = grid.getRowHeader(0), grid.getRowHeader(49)
        check(first.name == "row 1, current" and showing(first),
              "row header 1 is 'row 1, current' and showing: %r" % first.name)
        check(last.name == "row 50" and not showing(last), "row header 50 is 'row 50', scrolled out of view")
        check(grid.getColumnHeader(1).name == "f_user", "column header 2 is 'f_user'")

        check(click_to_activate(window), "the window is active")
        settle()

        del events[:]
        table.queryComponent().grabFocus()
        pump_until(lambda: ("table cell", "1") in focus_events())
        settle()
        print_events("Entering the grid:")
        check(focus_events()[-1:] == [("table cell", "1")],
              "the current cell is the last focus: %r" % focus_events())
        check(grid.getAccessibleAt(0, 0).description == "row 1, current",
              "it says its row in its description: %r" % grid.getAccessibleAt(0, 0).description)

        del events[:]
        pyatspi.Registry.generateKeyboardEvent(KEY_DOWN, None, pyatspi.KEY_SYM)
        pump_until(lambda: ("table cell", "2") in focus_events())
        settle()
        print_events("Down:")
        about_new_cell = [kind for (kind, role, name, detail, _) in events
                          if role == "table cell" and name == "2" and (kind == "focus:" or detail == 1)]
        check(about_new_cell == ["object:state-changed:focused", "focus:"],
              "the new cell is reported focused once and not also selected: %r" % about_new_cell)
        cell = grid.getAccessibleAt(1, 0)

        del events[:]
        pyatspi.Registry.generateKeyboardEvent(KEY_F2, None, pyatspi.KEY_SYM)
        pump_until(lambda: any(role == "text" for (role, _) in focus_events()))
        settle()
        print_events("F2:")
        check(focus_events()[-1:] == [("text", "id, row 2")],
              "the cell's editor takes the focus, named by its cell: %r" % focus_events())
        del events[:]
        pyatspi.Registry.generateKeyboardEvent(KEY_ESCAPE, None, pyatspi.KEY_SYM)
        pump_until(lambda: ("table cell", "2") in focus_events())
        settle()

        del events[:]
        pyatspi.Registry.generateKeyboardEvent(KEY_TAB, None, pyatspi.KEY_SYM)
        pump_until(lambda: ("push button", "all") in focus_events())
        settle()
        print_events("Tab out of the grid:")
        check(focus_events() == [("push button", "all")], "the focus moves to 'all'")
        check(not focused(cell) and not focused(table), "no cell and not the table claims the focus")
    finally:
        stop(app_process)


if __name__ == "__main__":
    checks.run(main)

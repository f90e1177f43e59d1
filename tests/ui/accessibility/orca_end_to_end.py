#!/usr/bin/python3
"""The program as a blind user hears it, through Orca with its default settings.

Run by orca-end-to-end.sh inside a private D-Bus session on a private X display
with a speech server whose every utterance is appended to a file: starts Orca,
then the program, and walks it with the keyboard as a user would ("Connect",
"insert 50", "all", into the grid, an edit, a move onto the edited row, a new
row, "all", "clear data"). Each step checks that the utterances it expects were
said in their order, among whatever else Orca said (the keys it echoes).
Prints what was said at each step.

    orca_end_to_end.py PATH/TO/dbtest UTTERANCES-FILE SCRATCH-FOLDER
"""

import os
import re
import subprocess
import sys

from atspi_session import (Checks, click_to_activate, pump_until, settle, start_program, stop, wait_for_registry,
                           wait_for_window)

checks = Checks()
check = checks.check


class Speech:
    """The utterances file, one utterance a line, read as it grows."""

    def __init__(self, path):
        self.path = path
        self.seen = 0

    def all(self):
        try:
            with open(self.path, encoding="utf-8") as said:
                return said.read().splitlines()
        except FileNotFoundError:
            return []

    def since_last_step(self):
        return self.all()[self.seen:]

    def next_step(self):
        self.seen = len(self.all())


def in_order(expected, said):
    """True when the utterances `expected` occur in `said` in that order."""
    rest = iter(said)
    return all(any(line == wanted for line in rest) for wanted in expected)


def keys(*names):
    """Presses keys on the display, as X keysym names, as a user types them."""
    subprocess.run(["xdotool", "key"] + list(names), check=True)


NUMBER_ALONE = re.compile(r"^\d+\.?$")

# (what the user does, the keys, the utterances expected in order, a check
# that no utterance must pass, or None)
WALK = [
    ("Shift+Tab to Connect, Space", [["shift+Tab"], ["space"]],
     ["Connect push button.", "notification Database set to test.s3db."], None),
    ("Tab to insert 50, Space", [["Tab"], ["space"]],
     ["insert 50 push button.", "notification OK."],
     ("none of the progress label's counts", NUMBER_ALONE.match)),
    ("Tab Tab to all, Space", [["Tab", "Tab"], ["space"]],
     ["all push button.", "notification 50 rows."], None),
    ("Shift+Tab into the grid", [["shift+Tab"]],
     ["Rows of adm.", "table with 50 rows 2 columns", "1.", "1.", "row 1, current."], None),
    ("Down", [["Down"]], ["2.", "2.", "row 2, current."], None),
    ("Right, within the row", [["Right"]], ["f_user column header 2."],
     ("the row again", lambda line: line.startswith("row "))),
    ("F2, type x, Enter", [["F2"], ["x"], ["Return"]], ["x.", "row 2, edited, current."], None),
    ("Up", [["Up"]], ["1.", "1.", "row 1, current."], None),
    ("Down onto the edited row", [["Down"]], ["2.", "x.", "row 2, edited, current."], None),
    # Orca takes Insert as its own key; pressed twice, the second goes on.
    ("Insert twice: a new row", [["Insert", "Insert"]], ["row 2, inserted, current."], None),
    ("Tab to all, Space", [["Tab"], ["space"]], ["all push button.", "notification 50 rows."], None),
    ("Tab to clear data, Space", [["Tab"], ["space"]],
     ["clear data push button.", "notification All rows deleted."], None),
]


def walk(speech):
    for what, presses, expected, forbidden in WALK:
        speech.next_step()
        for press in presses:
            keys(*press)
            settle(0.3)
        pump_until(lambda: in_order(expected, speech.since_last_step()))
        settle(1.0)  # what Orca still has to say about the step
        said = speech.since_last_step()
        print("%s:" % what)
        for line in said:
            print("    %r" % line)
        check(in_order(expected, said), "heard, in order: %r" % expected)
        if forbidden:
            name, matches = forbidden
            check(not any(matches(line) for line in said), "not heard: %s" % name)


def main():
    program, utterances, scratch = sys.argv[1:4]
    speech = Speech(utterances)
    orca = app = None
    orca_debug = os.path.join(scratch, "orca-debug.txt")
    try:
        wait_for_registry()
        # Its settings in an empty folder: the defaults.
        with open(os.path.join(scratch, "orca.out"), "w") as orca_output:
            orca = subprocess.Popen(["orca", "--replace", "--user-prefs", os.path.join(scratch, "orca-settings"),
                                     "--debug-file", orca_debug], stdout=orca_output, stderr=subprocess.STDOUT)
        if not check(pump_until(lambda: "Screen reader on." in speech.all(), 60), "Orca says it is on"):
            return
        app = start_program(program)
        window = wait_for_window("dbtest")
        if not check(window is not None, "the program shows up on the accessibility bus as dbtest"):
            return
        speech.next_step()
        check(click_to_activate(window), "the window is active")
        pump_until(lambda: "insert 50 push button." in speech.since_last_step())
        settle()
        check(in_order(["Form1.", "insert 50 push button."], speech.since_last_step()),
              "the window and its focused button are said: %r" % speech.since_last_step())
        walk(speech)
        # A change of the focus's description, which Qt's bridge passes
        # without its text, is one Orca fails on.
        with open(orca_debug, encoding="utf-8", errors="replace") as debug:
            errors = [line.strip() for line in debug
                      if "ERROR: Could not process object:property-change:accessible-description" in line]
        check(not errors, "no description changed while it was Orca's focus: %r" % errors[:3])
    finally:
        stop(app)
        stop(orca)


if __name__ == "__main__":
    checks.run(main)

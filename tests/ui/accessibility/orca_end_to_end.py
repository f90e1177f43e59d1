#!/usr/bin/python3
"""The program as a blind user hears it, through Orca with its default settings.

Run by orca-end-to-end.sh inside a private D-Bus session on a private X display
with a speech server whose every utterance is appended to a file: starts Orca,
then the program, and walks it with the keyboard as a user would ("Connect",
"insert 50", "all", into the grid, an edit, a move onto the edited row, a new
row, "all", "clear data"). Each step checks that the utterances it expects were
said in their order, among whatever else Orca said (the keys it echoes).
Prints what was said at each step.

The test's Orca is its own (own_orca.py): a stand-in for the user's Orca, a
process named orca started first, must outlive the test, and the test's Orca
must be none of the processes an `orca --replace` elsewhere would kill.

    orca_end_to_end.py PATH/TO/dbtest UTTERANCES-FILE SCRATCH-FOLDER
"""

import os
import re
import subprocess
import sys

import own_orca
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


def process_name(pid):
    try:
        with open("/proc/%d/comm" % pid) as comm:
            return comm.read().strip()
    except FileNotFoundError:
        return None


def start_users_orca(scratch):
    """A stand-in for the user's own screen reader: a process of this user
    named orca (sleep, under that name), as Orca itself finds its instances."""
    folder = os.path.join(scratch, "users-orca")
    os.mkdir(folder)
    os.symlink("/bin/sleep", os.path.join(folder, "orca"))
    users_orca = subprocess.Popen([os.path.join(folder, "orca"), "3600"])
    pump_until(lambda: process_name(users_orca.pid) == "orca", 5)
    return users_orca


def start_own_orca(scratch, orca_debug):
    """The test's own Orca, its settings in an empty folder: the defaults.
    The memory settings backend: nothing of the desktop's settings read or
    written (a screen reader turned off there does not stop this one)."""
    environment = dict(os.environ, GSETTINGS_BACKEND="memory")
    with open(os.path.join(scratch, "orca.out"), "w") as orca_output:
        return subprocess.Popen([sys.executable, "-B", own_orca.__file__,
                                 "--user-prefs", os.path.join(scratch, "orca-settings"), "--debug-file", orca_debug],
                                env=environment, stdout=orca_output, stderr=subprocess.STDOUT)


def main():
    program, utterances, scratch = sys.argv[1:4]
    speech = Speech(utterances)
    users_orca = orca = app = None
    orca_debug = os.path.join(scratch, "orca-debug.txt")
    try:
        users_orca = start_users_orca(scratch)
        if not check(process_name(users_orca.pid) == "orca", "the stand-in for the user's Orca runs, named orca"):
            return
        wait_for_registry()
        orca = start_own_orca(scratch, orca_debug)
        if not check(pump_until(lambda: "Screen reader on." in speech.all(), 60), "Orca says it is on"):
            return
        check(process_name(orca.pid) == own_orca.PROCESS_NAME,
              "the test's Orca runs as %s: %r" % (own_orca.PROCESS_NAME, process_name(orca.pid)))
        would_kill = own_orca.pids_replace_would_kill()
        check(users_orca.pid in would_kill and orca.pid not in would_kill,
              "an orca --replace now would kill the user's Orca (%d) and not the test's (%d): %r"
              % (users_orca.pid, orca.pid, sorted(would_kill)))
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
        check(orca.poll() is None, "the test's Orca ran to the end")
    finally:
        stop(app)
        stop(orca)
        if users_orca:
            check(users_orca.poll() is None and process_name(users_orca.pid) == "orca",
                  "the user's Orca still runs after the test's Orca (exit status %r)" % users_orca.poll())
            stop(users_orca)


if __name__ == "__main__":
    checks.run(main)

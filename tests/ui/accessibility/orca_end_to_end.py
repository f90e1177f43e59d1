#!/usr/bin/python3
"""The program as a blind user hears it, through Orca with its default settings.

Run by orca-end-to-end.sh inside a private D-Bus session on a private X display
with a speech server whose every utterance is appended to a file: starts Orca,
then the program, and walks it with the keyboard as a user would ("Connect",
"insert 50", "all", into the grid, an edit, a move onto the edited row, a new
row, "all", "clear data"), then, in a new window whose reads of the file are
slowed, "insert 50" on a large file (the check's dialog and its progress) and
"insert 50" while another program holds the file (the wait's dialog, its
progress, the error; then Escape), then once more on a file without the table
adm (the plain "error" box of "insert 50", the default error display of
"all"). Each step checks that the utterances it expects were said in their
order, among whatever else Orca said (the keys it echoes). Prints what was
said at each step.

The test's Orca is its own (own_orca.py): a stand-in for the user's Orca, a
process named orca started first, must outlive the test, and the test's Orca
must be none of the processes an `orca --replace` elsewhere would kill.

    orca_end_to_end.py PATH/TO/dbtest UTTERANCES-FILE SCRATCH-FOLDER
"""

import os
import re
import sqlite3
import subprocess
import sys
import threading
import time

import own_orca
from atspi_session import (Checks, click_to_activate, find_application, pump_until, settle, start_program, stop,
                           wait_for_registry, wait_for_window)

checks = Checks()
check = checks.check


class Speech:
    """The utterances file, one utterance a line, read as it grows."""

    def __init__(self, path):
        self.path = path
        self.seen = 0
        self.times = []

    def all(self):
        try:
            with open(self.path, encoding="utf-8") as said:
                return said.read().splitlines()
        except FileNotFoundError:
            return []

    def since_last_step(self):
        return self.all()[self.seen:]

    def stamped_since_last_step(self):
        """(seconds, utterance) for each utterance since the last step, the
        time when stamp() first saw it."""
        self.stamp()
        return list(zip(self.times[self.seen:], self.all()[self.seen:]))

    def stamp(self):
        """Notes the time of the utterances that have arrived since the last call."""
        said = len(self.all())
        now = time.monotonic()
        self.times.extend([now] * (said - len(self.times)))
        return said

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


# The two kinds of error box, on a test.s3db without the table adm: the
# plain "error" box of "insert 50" (no icon) and the default error display
# (the error icon), which alone is named an error. Enter closes each.
ACTIVATE = "a click on the window"
NAMES_AN_ERROR = re.compile(r"\berror\b", re.IGNORECASE)
ERROR_WALK = [
    ("Space on insert 50: the plain box", [["space"]], ["alert dbtest.", "error."],
     ("error, but in its text", lambda line: NAMES_AN_ERROR.search(line) and line != "error.")),
    # No window manager gives the window back its activation: a click does.
    ("Enter: the box closes", [["Return"], ACTIVATE], ["insert 50 push button."], None),
    ("Tab Tab to all, Space: the default error display", [["Tab", "Tab"], ["space"]],
     ["all push button.", "alert dbtest error.", "no such table: adm."], None),
    ("Enter: the box closes", [["Return"], ACTIVATE], ["all push button."], None),
]


def walk(speech, steps, window=None):
    for what, presses, expected, forbidden in steps:
        speech.next_step()
        for press in presses:
            if press == ACTIVATE:
                click_to_activate(window)
            else:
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


# The waits of the program, heard as they last: a file check made long by
# reads slowed in the program (slow_reads.cpp), and another program's lock.
SLOW_READ_US = 25000   # per page: about 25 s for the check of a 4 MB file
FILLER_PAGES = 1000
PERCENT = re.compile(r"^\d+ percent\.$")
# Orca says a progress bar's value at most every 10 s (its default); the
# program's bar moves every tenth of a second, and Orca's clock counts in
# whole seconds.
PROGRESS_EVERY_AT_MOST = 11.5
PROGRESS_EVERY_AT_LEAST = 5.0


def print_stamped(what, stamped, start):
    print("%s:" % what)
    for when, line in stamped:
        print("    %6.1f s  %r" % (when - start, line))


def progress_heard(stamped, opened, ended, start):
    """Checks the progress heard between the dialog's opening and the end of
    the wait: at least every PROGRESS_EVERY_AT_MOST, and on the way never more
    often than every PROGRESS_EVERY_AT_LEAST."""
    progress = [when for when, line in stamped if PERCENT.match(line) and opened <= when <= ended]
    check(progress, "a progress figure heard while the dialog was open")
    moments = [opened] + progress + [ended]
    gaps = [later - earlier for earlier, later in zip(moments, moments[1:])]
    check(max(gaps) <= PROGRESS_EVERY_AT_MOST,
          "something heard of the wait at least every %.1f s: gaps %s"
          % (PROGRESS_EVERY_AT_MOST, ["%.1f" % gap for gap in gaps]))
    # Orca says a bar's reaching 100% at once, whenever it comes.
    steady = [when for when, line in stamped if PERCENT.match(line) and line != "100 percent." and opened <= when <= ended]
    between = [later - earlier for earlier, later in zip(steady, steady[1:])]
    check(all(gap >= PROGRESS_EVERY_AT_LEAST for gap in between),
          "progress heard no more often than every %.0f s: %s"
          % (PROGRESS_EVERY_AT_LEAST, ["%.1f" % gap for gap in between]))
    print("    progress heard at %s s" % ["%.1f" % (when - start) for when in progress])


def heard(speech, matches):
    """Whether an utterance since the last step matches, the arrivals stamped."""
    speech.stamp()
    return any(matches(line) for line in speech.since_last_step())


def first_time(stamped, matches, after=0.0):
    return next((when for when, line in stamped if when >= after and matches(line)), None)


def make_file_large(database):
    """A table beside adm of about FILLER_PAGES pages, which the check reads."""
    with sqlite3.connect(database) as db:
        db.execute("CREATE TABLE filler (x BLOB)")
        db.executemany("INSERT INTO filler (x) VALUES (randomblob(3500))", [()] * FILLER_PAGES)
    db.close()


class OtherProgramHolding:
    """Another program holding test.s3db: an exclusive transaction in a
    process of its own, until it is told to let go."""

    def __init__(self, database):
        script = ("import sqlite3, sys\n"
                  "db = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                  "db.execute('BEGIN EXCLUSIVE')\n"
                  "print('holding', flush=True)\n"
                  "sys.stdin.readline()\n"
                  "db.execute('ROLLBACK')\n")
        self.process = subprocess.Popen([sys.executable, "-c", script, database], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)
        check(self.process.stdout.readline().strip() == "holding", "another program holds test.s3db")

    def let_go(self):
        self.process.communicate("\n", timeout=STEP_SECONDS_LONG)


STEP_SECONDS_LONG = 90


def long_check(speech, program, scratch):
    """"insert 50" on a large file in a new window: the check's dialog heard
    as it opens, and its progress while it lasts, then the result."""
    make_file_large(os.path.join(scratch, "test.s3db"))
    environment = {"LD_PRELOAD": os.environ["DBTEST_SLOW_READS"], "DBTEST_SLOW_READ_US": str(SLOW_READ_US),
                   # The sanitizers' run-time, where the program has it, need not come first.
                   "ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"}
    app = start_program(program, **environment)
    window = wait_for_window("dbtest")
    if not check(window is not None, "the program, its reads slowed, shows up again"):
        return app
    check(click_to_activate(window), "the window is active")
    pump_until(lambda: "insert 50 push button." in speech.since_last_step())
    settle()
    speech.next_step()
    start = time.monotonic()
    speech.stamp()
    keys("space")
    pump_until(lambda: heard(speech, lambda line: line == "notification OK."), STEP_SECONDS_LONG)
    settle(1.0)
    stamped = speech.stamped_since_last_step()
    print_stamped("insert 50 on a %d-page file read slowly" % FILLER_PAGES, stamped, start)
    opened = first_time(stamped, lambda line: "Checking test.s3db (" in line)
    ended = first_time(stamped, lambda line: line == "notification OK.")
    if not (check(opened is not None, "the check's dialog heard as it opens, saying what it checks")
            and check(ended is not None, "the result heard after the check")):
        return app
    check(ended - opened >= 20, "the check lasted long enough to tell: %.1f s" % (ended - opened))
    progress_heard(stamped, opened, ended, start)
    return app


def lock_waits(speech, scratch):
    """"insert 50" while another program holds the file: the wait's dialog
    heard as it opens, saying what it waits for, its progress while it lasts,
    the error when the timeout ends it; then again, ended by Escape."""
    holder = OtherProgramHolding(os.path.join(scratch, "test.s3db"))
    try:
        waiting = "Waiting for another program to release test.s3db; giving up after 5 seconds."
        for ending in ("the timeout", "Escape"):
            speech.next_step()
            start = time.monotonic()
            speech.stamp()
            keys("space")
            pump_until(lambda: heard(speech, lambda line: waiting in line))
            if ending == "Escape":
                settle(1.0)
                escaped = time.monotonic()
                keys("Escape")
            pump_until(lambda: heard(speech, lambda line: line.endswith("error.")))
            settle(1.0)
            stamped = speech.stamped_since_last_step()
            print_stamped("insert 50 while another program holds test.s3db, ended by %s" % ending, stamped, start)
            opened = first_time(stamped, lambda line: waiting in line)
            ended = first_time(stamped, lambda line: line.endswith("error."), opened or 0.0)
            if check(opened is not None, "the wait's dialog heard as it opens, saying what it waits for") \
                    and check(ended is not None, "\"error\" heard when the wait ends"):
                if ending == "the timeout":
                    check(4.0 <= ended - start <= 7.0, "the wait lasted the timeout: %.1f s" % (ended - start))
                    progress_heard(stamped, opened, ended, start)
                else:
                    check(ended - escaped <= 2.0, "Escape ended the wait: %.1f s" % (ended - escaped))
            keys("Return")  # the "error" box
            settle()
    finally:
        holder.let_go()


def process_name(pid):
    try:
        with open("/proc/%d/comm" % pid) as comm:
            return comm.read().strip()
    except FileNotFoundError:
        return None


class UsersOrca:
    """A stand-in for the user's own screen reader: a process of this user
    named orca (sleep, under that name), as Orca itself finds its instances.
    Reaped the moment it ends, so that no dead "orca" lingers for another
    Orca to wait on; it ends with the test, or on its own once the test's
    time is up, as a process named orca stops the user's Orca from starting."""

    def __init__(self, scratch):
        folder = os.path.join(scratch, "users-orca")
        os.mkdir(folder)
        os.symlink("/bin/sleep", os.path.join(folder, "orca"))
        self.process = subprocess.Popen(["setpriv", "--pdeathsig", "TERM", "--", os.path.join(folder, "orca"), "300"])
        self.pid = self.process.pid
        self.reaper = threading.Thread(target=self.process.wait, daemon=True)
        self.reaper.start()
        pump_until(lambda: process_name(self.pid) == "orca", 5)

    def runs(self):
        return self.reaper.is_alive() and process_name(self.pid) == "orca"

    def exit_status(self):
        return self.process.returncode

    def stop(self):
        if self.reaper.is_alive():
            self.process.terminate()
        self.reaper.join()


def start_own_orca(scratch, orca_debug):
    """The test's own Orca, its settings in an empty folder: the defaults.
    The memory settings backend: nothing of the desktop's settings read or
    written (a screen reader turned off there does not stop this one)."""
    environment = dict(os.environ, GSETTINGS_BACKEND="memory")
    with open(os.path.join(scratch, "orca.out"), "w") as orca_output:
        return subprocess.Popen([sys.executable, "-B", own_orca.__file__,
                                 "--user-prefs", os.path.join(scratch, "orca-settings"), "--debug-file", orca_debug],
                                env=environment, stdout=orca_output, stderr=subprocess.STDOUT)


def restart_without_table(program, speech):
    """The program again, on a test.s3db that has no table adm, its window
    active and its first button said: the program and its window (None if it
    does not show up)."""
    pump_until(lambda: find_application("dbtest") is None)
    database = os.path.join(os.path.dirname(program), "test.s3db")
    os.remove(database)
    with sqlite3.connect(database) as connection:
        connection.execute("CREATE TABLE other (x)")
    connection.close()
    speech.next_step()
    app = start_program(program)
    window = wait_for_window("dbtest")
    if window is None or not click_to_activate(window):
        return app, None
    pump_until(lambda: "insert 50 push button." in speech.since_last_step())
    settle()
    return app, window


def main():
    program, utterances, scratch = sys.argv[1:4]
    speech = Speech(utterances)
    users_orca = orca = app = None
    orca_debug = os.path.join(scratch, "orca-debug.txt")
    try:
        users_orca = UsersOrca(scratch)
        if not check(users_orca.runs(), "the stand-in for the user's Orca runs, named orca"):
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
        walk(speech, WALK)
        stop(app)
        app = long_check(speech, program, scratch)
        lock_waits(speech, scratch)
        stop(app)
        app, window = restart_without_table(program, speech)
        if not check(window is not None, "the program shows up again, on a file without the table adm"):
            return
        walk(speech, ERROR_WALK, window)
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
            check(users_orca.runs(),
                  "the user's Orca still runs after the test's Orca (exit status %r)" % users_orca.exit_status())
            users_orca.stop()


if __name__ == "__main__":
    checks.run(main)

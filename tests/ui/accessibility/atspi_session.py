"""What the end-to-end tests share: the program on a private display as an
AT-SPI client finds it, and a list of checks.

Imported by atspi_end_to_end.py and orca_end_to_end.py, which their shell
scripts run inside a private D-Bus session on a private X display.
"""

import os
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import GLib  # noqa: E402

import pyatspi  # noqa: E402

STEP_SECONDS = 20  # generous: the machine may be busy


class Checks:
    """Checks that print as they go and are counted at the end."""

    def __init__(self):
        self.failures = []

    def check(self, condition, what):
        print(("  ok    " if condition else "  FAIL  ") + what, flush=True)
        if not condition:
            self.failures.append(what)
        return condition

    def run(self, main):
        """Runs `main`, an error in it a failed check, and exits with the
        outcome; the last line says it."""
        try:
            main()
        except BaseException as error:
            self.check(False, "%s: %s" % (type(error).__name__, error))
        if self.failures:
            print("%d check(s) failed" % len(self.failures))
            sys.exit(1)
        print("All checks passed")
        sys.exit(0)


def pump_until(condition, seconds=STEP_SECONDS):
    """Dispatches AT-SPI events until `condition()` holds or time is up."""
    context = GLib.MainContext.default()
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        while context.pending():
            context.iteration(False)
        if condition():
            return True
        time.sleep(0.02)
    return condition()


def settle(seconds=0.5):
    """Lets the events of a finished step arrive; the program is idle by then."""
    pump_until(lambda: False, seconds)


def wait_for_registry():
    """The session bus starts the accessibility bus (at-spi-bus-launcher) and
    its registry (at-spi2-registryd) on the first request for them."""
    deadline = time.monotonic() + STEP_SECONDS
    while True:
        try:
            pyatspi.Registry.getDesktop(0).childCount
            return
        except Exception:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.1)


def start_program(program, **extra_environment):
    """The program on the X display with Qt's AT-SPI bridge on, in its folder."""
    environment = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", **extra_environment)
    return subprocess.Popen([program], env=environment, cwd=os.path.dirname(program))


def find_application(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.name == name:
            return app
    return None


def wait_for_window(name):
    """The first window of the application `name` once it has one, or None."""
    found = []

    def shown():
        app = find_application(name)
        if app is not None and app.childCount > 0:
            found.append(app[0])
            return True
        return False
    return found[0] if pump_until(shown) else None


def click_to_activate(window):
    """Makes the window active the way a user does: a click on it (no window
    manager runs on the private display)."""
    extents = window.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    pyatspi.Registry.generateMouseEvent(extents.x + 600, extents.y + 400, "b1c")
    return pump_until(lambda: window.getState().contains(pyatspi.STATE_ACTIVE))


def stop(process):
    if process and process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=STEP_SECONDS)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()

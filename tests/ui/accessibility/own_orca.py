#!/usr/bin/python3
"""Orca as the end-to-end test runs it: an Orca of the test's own, which
neither stops nor yields to any other Orca of the user's.

Orca's launcher (/usr/bin/orca) names its process "orca" and finds the other
Orcas by that name alone (`pgrep -u UID -x orca`): with --replace it kills
every one of them with SIGKILL, without it it refuses to start while one
runs. A blind developer running the tests would lose the screen reader, or the
test would fail while it runs. This script runs the same launcher with the
same arguments (never --replace) under another process name, and with no
other Orca to see: the test's Orca lives on the test's own X display, D-Bus
session and accessibility bus, so it has nothing to share with the user's.
An `orca --replace` anywhere else does not find it by name, and so cannot
kill it.

    own_orca.py [ORCA ARGUMENTS]

Imported, it tells which processes an `orca --replace` would kill now.
"""

import importlib.machinery
import importlib.util
import sys

LAUNCHER = "/usr/bin/orca"
# What `ps` and `top` show for it; not "orca", which --replace matches exactly.
PROCESS_NAME = "dbtest-orca"


def load_launcher():
    """Orca's own launcher as a module, its main() not yet run."""
    loader = importlib.machinery.SourceFileLoader("orca_launcher", LAUNCHER)
    spec = importlib.util.spec_from_loader("orca_launcher", loader)
    launcher = importlib.util.module_from_spec(spec)
    loader.exec_module(launcher)
    for name in ("main", "setProcessName", "otherOrcas"):
        if not callable(getattr(launcher, name, None)):
            raise RuntimeError("%s has no %s(): this Orca starts and finds its instances differently" % (LAUNCHER, name))
    return launcher


def pids_replace_would_kill():
    """The processes `orca --replace` run now would kill: Orca's own choice."""
    return set(load_launcher().otherOrcas())


def main():
    if "-r" in sys.argv[1:] or "--replace" in sys.argv[1:]:
        sys.exit("own_orca.py: never --replace, which kills the user's Orca")
    launcher = load_launcher()
    set_process_name = launcher.setProcessName
    launcher.setProcessName = lambda name: set_process_name(PROCESS_NAME)
    launcher.otherOrcas = lambda: []
    sys.argv[0] = LAUNCHER
    sys.exit(launcher.main())


if __name__ == "__main__":
    main()

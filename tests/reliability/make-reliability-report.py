#!/usr/bin/env python3
"""Runs the reliability tests and writes docs/RELIABILITY.md from their output.

Every sweep of the tests prints one line
    SWEEP name=<group>.<details> trials=<n> faults=<n> outcome_ok=<n> outcome_failed=<n> [key=<n> ...]
and the test binary prints the engine's version as "ENGINE sqlite=<version>".
This script only collects those lines; it types no figure itself.

    tests/reliability/make-reliability-report.py [BUILD_DIR] [OUTPUT]

BUILD_DIR defaults to build/, OUTPUT to docs/RELIABILITY.md.
"""

import os
import re
import subprocess
import sys
from collections import OrderedDict

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# What each group of sweeps does, in the order the report lists them.
GROUPS = OrderedDict([
    ("ioerr", "I/O error at file operation N (open, read, write, sync, truncate, lock or delete, each with "
              "its own error code), once or from then on, for every N until the command runs to its end."),
    ("full", "Disk full (SQLITE_FULL) at write N, once or from then on, for every N until the command runs "
             "to its end."),
    ("oom", "Allocation N of the engine fails, once or from then on, for every N until the command runs to "
            "its end; every allocation of the trial must be freed afterwards."),
    ("palloc", "Allocation N of the process fails, once or from then on, for every N until the work runs to "
               "its end (`tests/support/ProcessFaultAllocator.*`). Failed are the allocations of the program's "
               "own code (with the toolkit's inline code compiled into it), of the engine, and of the C++ "
               "library working for either, and the result store's chunk mappings (anonymous mappings of 2 MB "
               "and more); not failed are those Qt's libraries make for themselves and those the C library "
               "makes for its own work. \"all\" reads a table of 2,148 rows (three of the result store's "
               "blocks, so that two are carved from its chunks) to its last row. Each trial runs in a child "
               "process; besides the checks above, what the query holds must be the table's first rows in "
               "order, nothing more may be read after a failure, and nothing may leak (checked under "
               "AddressSanitizer). `store.rows` appends rows to the result store alone, one of them longer "
               "than a huge page so that the store maps a chunk for it: a row that cannot be stored is left "
               "out and the next ones go in whole. `cells.utf16-texts` reads the texts of a UTF-16 file, "
               "which the engine converts for the query: a text it cannot convert raises \"out of memory\", "
               "never shows as an empty cell."),
    ("grid", "Allocation N of the process fails while the window's grid reads the rest of a 5,000-row "
             "\"all\" itself: in the idle slices after the first screen, or through Ctrl+End. Each trial is a "
             "child process with its own window; the grid must show exactly the rows the query holds, those "
             "must be the table's first rows in order, a failure must be shown once (\"out of memory.\"), "
             "the file must be untouched, and a fault-free \"all\" must show the whole table again."),
    ("failed-rollback", "Every allocation from the Nth on fails during \"insert 50\", so the roll-back after a "
                        "failed insert meets the shortage too; after each trial no write lock is held, \"all\" "
                        "shows the file, and a \"clear data\" that reports success is durable."),
    ("crash", "A child process runs the command and closes the file, as the program does when it ends, "
              "and ends (`_exit`) just before its Nth write, sync or deletion, for every N until both run to "
              "their end, and once more after that when the command has said it is done; each end is a power cut on a journalling file system, which keeps a file's "
              "deletion only once the folder or another file has been synced (the deleted files come back). "
              "Then the file is opened as at the next start; a command that said it was done must have kept "
              "its work (in a rollback-journal file the journal's deletion is the commit: the program syncs "
              "the folder after it, `synchronous=EXTRA`)."),
    ("kill", "A child loops \"clear data\", \"insert 50\", \"insert 50\" and is killed with SIGKILL after a "
             "random delay (0 to 8 ms); after each kill the file must pass the integrity check and hold "
             "only whole runs of \"insert 50\"."),
    ("lock", "Another process holds BEGIN IMMEDIATE, BEGIN EXCLUSIVE or a read transaction while each "
             "command runs; released within the busy timeout, or held past it (100 ms)."),
    ("badfile", "Something other than a good database at the path; each command runs in a child process as "
                "the user (read-only cases as an unprivileged user)."),
    ("table", "Tables of unusual shape; each command runs once on a fresh file."),
    ("damaged", "A file damaged where a scan of `adm` does not look (a cell offset, a cell count, a free-block "
                "pointer or a child page number out of range), at every page of a file with two tables and an "
                "index in turn; the command must refuse the file and leave it byte for byte as it was, or "
                "succeed and leave it whole."),
    ("beside", "Another program, a separate process on the engine alone, works on the same file between two "
               "commands: it reads and closes, writes 10 rows to `adm` and closes, reads and then writes 2,000 "
               "rows to a table of its own, writes and checkpoints (`wal_checkpoint(TRUNCATE)`), checkpoints, "
               "runs `VACUUM`, or holds a read transaction or the write lock (with 10 rows) through the second "
               "command; or it changes `adm`'s columns (adds one, renames one, or drops and re-creates `adm` "
               "with a column more, in another order), keeps an FTS5 index of `adm` by triggers (the "
               "external-content pattern of SQLite's documentation), turns `adm` into a view over an FTS5 "
               "table, or adds a view and then raises the header's free-page count by 3 (damage the engine's "
               "own check misses in such a file); or it renames a new file with 10 rows of its own over the "
               "file (`replace`), or deletes the file with its log, index and journal and makes a new one "
               "(`delete-and-create`). Every pair of \"Connect\", \"insert 50\", \"all\" (the visit coming while its "
               "rows are still being read) and \"clear data\" runs around each visit, on a 100-row `adm` in "
               "each journal mode; a trial is one pair. Afterwards \"all\" must show exactly what the file "
               "holds, under the file's column names (so must the first \"all\" after the visit; the reading "
               "in progress during a visit must end with the rows as they were when it began), every row the "
               "other program committed must be there (unless \"clear data\" came after it), the file must "
               "pass the integrity check, and only a lock held past the busy timeout may make a command fail: "
               "with \"database is locked\" (\"error\" for \"insert 50\") and the file unchanged; in the "
               "damaged file every write must be refused, leaving it as it was; on a file replaced under the "
               "open connection \"all\" and \"clear data\" fail with \"<path> was replaced or deleted by "
               "another program after it was opened\", nothing is written to either file, and the next command "
               "works on the new file (\"Connect\" and \"insert 50\", which opens the file again first, do so "
               "at once)."),
    ("file-size-limit", "A child process with a file-size limit (ulimit -f) of 2 KB runs \"clear data\" and "
                        "\"insert 50\" on a larger database."),
])

# Every check that each trial of a fault sweep passes.
FAULT_CHECKS = (
    "After every trial: the command reported its failure as the program does (\"insert 50\": the message "
    "\"error\", or an error in the error display when the roll-back or the open failed; \"clear data\" and "
    "\"all\": the error display), `PRAGMA integrity_check` says ok, table `adm` holds exactly the rows "
    "before or those plus the 50 new ones (\"clear data\": all or none), a following \"all\" in the same "
    "process shows exactly what the file holds once the connection is closed, and a following fault-free "
    "\"insert 50\" adds 50 rows.")

OUTCOME_WORDS = {
    "raised": "error display",
    "showed_error": "\"error\" shown",
    "failed_but_kept": "reported failure, work kept",
    "work_kept": "crashed after the work became durable",
    "hot_journal_left": "killed with a hot journal left",
    "rollback_failed": "roll-back itself failed",
    "reported_io_error": "reported \"disk I/O error\"",
    "reported_disk_full": "reported \"database or disk is full\"",
    "partly_done": "partly done (schema's choice)",
    "skipped": "skipped",
    "done_and_whole": "done, file whole",
    "inconsistent": "INCONSISTENT",
    "left_out": "row left out",
    "mapping_failed": "chunk mapping failed",
}


def run_tests(build_dir):
    env = dict(os.environ)
    if os.path.isdir("/dev/shm"):
        env["TMPDIR"] = "/dev/shm"  # as CTest runs them
    env["QT_QPA_PLATFORM"] = "offscreen"  # the grid's sweeps draw their windows off screen
    returncode, output = 0, ""
    for name in ("reliability_tests", "grid_reliability_tests"):
        binary = os.path.join(build_dir, "tests", name)
        if not os.path.exists(binary):
            sys.exit(f"{binary} not found: build first (./build.sh build)")
        result = subprocess.run([binary], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        returncode = returncode or result.returncode
        output += result.stdout
    return returncode, output


def parse(output):
    sweeps = []
    engine = "unknown"
    for line in output.splitlines():
        if line.startswith("ENGINE "):
            engine = line.split("=", 1)[1].strip()
        if not line.startswith("SWEEP "):
            continue
        fields = dict(re.findall(r"(\S+?)=(\S+)", line))
        sweeps.append(fields)
    summary = [l for l in output.splitlines() if re.match(r"\[  (PASSED|FAILED|SKIPPED) ", l)]
    return engine, sweeps, summary


def outcome_text(fields):
    words = []
    rows = []
    for key, value in fields.items():
        if key in ("name", "trials", "faults", "outcome_ok", "outcome_failed"):
            continue
        if key.startswith("rows_"):
            rows.append((int(key[5:]), value))
            continue
        words.append(f"{OUTCOME_WORDS.get(key, key)}: {value}")
    if rows:
        words.append("rows after kill: " + ", ".join(f"{n}: {count}" for n, count in sorted(rows)))
    return "; ".join(words)


def write_report(path, engine, sweeps, summary, returncode):
    by_group = OrderedDict((group, []) for group in GROUPS)
    for fields in sweeps:
        group = fields["name"].split(".", 1)[0]
        by_group.setdefault(group, []).append(fields)
    total_trials = sum(int(f["trials"]) for f in sweeps)
    total_faults = sum(int(f["faults"]) for f in sweeps)

    lines = [
        "# Reliability",
        "",
        "<!-- Written by tests/reliability/make-reliability-report.py from the output of the",
        "     reliability tests; do not edit by hand. -->",
        "",
        "What the program promises: whatever fails (an I/O error, a full disk, no memory anywhere in the",
        "process, a crash, a lock, a bad or damaged file), \"insert 50\" is all or nothing, nothing reported",
        "as done is lost, no write is reported done on a file it has made unreadable, the program does not",
        "crash, and what the grid shows is what is in the file. The tests below check it the way the engine",
        "itself is tested: a fault at every step N, in turn, until the command completes. A sweep fails",
        "unless a fault landed in its trials and its last trial ran to the end fault-free; a full disk and a",
        "crash before a write must instead not reach \"all\" at all, which writes nothing.",
        "",
        "## How to rerun",
        "",
        "```sh",
        "./build.sh build",
        "tests/reliability/make-reliability-report.py build docs/RELIABILITY.md",
        "```",
        "",
        "The same tests run in `./build.sh test` (CTest names `Sweeps/...`, `Journals/...`, `Cases/...`,",
        "`Tables/...`, `Files/...`, `FileSizeLimit...`, `DamagedFile...`), also under AddressSanitizer; the",
        "fault-injecting VFS and allocators are in `tests/support/FaultVfs.*`, `tests/support/FaultAllocator.*`",
        "(the engine's allocator) and `tests/support/ProcessFaultAllocator.*` (the allocations of the",
        "program's code, of the engine and of the C++ library working for them, and the result store's chunk",
        "mappings). Every fault sweep runs on a rollback-journal and on a WAL database.",
        "Temporary files go to `/dev/shm` where it exists, so that syncs cost nothing.",
        "",
        "A write first takes the file's write lock; then, before the first write to a file and again once",
        "something else has changed it, the program runs the engine's quick check over the whole file on a",
        "connection of its own and refuses a damaged file with the engine's finding; only then does it write,",
        "so nothing can change the file between the check and the write. Another program's commits are",
        "learnt from the engine (`PRAGMA data_version`) while the connection is open, and across a closing",
        "from the file's identity, size and modification time (`stat`); the program never opens the database",
        "or its log with anything but the engine. In the window the check runs on a thread of its own: the",
        "window keeps answering, shows how far the check is, and Cancel, Escape or closing the window stop it",
        "with nothing written. Its cost and the window's answer are rows of the benchmark table",
        "(`./build.sh bench`, `docs/PERFORMANCE.md`).",
        "",
        f"Engine: SQLite {engine}. Sweeps: {len(sweeps)}, trials: {total_trials}, faults injected: {total_faults}.",
        "Test result: " + ("all passed" if returncode == 0 else f"FAILED (exit status {returncode})") + ".",
        "",
        FAULT_CHECKS,
        "",
    ]
    for group, rows in by_group.items():
        if not rows:
            continue
        lines += [f"## {group}", "", GROUPS.get(group, ""), "",
                  "| sweep | trials | faults injected | command succeeded | command failed | outcomes |",
                  "|---|---:|---:|---:|---:|---|"]
        for f in rows:
            name = f["name"].split(".", 1)[1] if "." in f["name"] else f["name"]
            lines.append(f"| {name} | {f['trials']} | {f['faults']} | {f['outcome_ok']} | "
                         f"{f['outcome_failed']} | {outcome_text(f)} |")
        lines.append("")

    lines += [
        "## What the program cannot change",
        "",
        "These are the engine's behaviours (or the specified texts), seen in the sweeps above:",
        "",
        "- A WAL commit whose last write or sync did not finish may still be durable after a crash: the",
        "  commit frames are in the WAL file, and the next open recovers them (`crash.*.wal`: \"crashed",
        "  after the work became durable\"). In the same process the engine does not show them.",
        "- After a commit that fails, \"insert 50\" rolls back as specified, and that roll-back fails with the",
        "  specified text \"Invalid operation in AutoCommit mode\": the commit's own cause (a lock, an I/O",
        "  error, no memory) is not shown. Likewise a database that cannot be opened shows \"Connection is not",
        "  opened yet\" rather than the engine's reason.",
        "- When even the roll-back after a failed commit or insert fails (out of memory), the connection is",
        "  closed so that the engine drops the transaction and its lock; the roll-back's own error is shown,",
        "  and \"error\" is not. The next command opens the file again.",
        "- A write past the file-size limit fails with EFBIG, which the engine reports as \"disk I/O error\"",
        "  (it reports \"database or disk is full\" only for ENOSPC).",
        "- The engine's default VFS on POSIX systems opens no path longer than 512 bytes (\"unable to open",
        "  database file\"), well below the system's own limit.",
        "- A file the user may read but not write opens read-only: \"all\" works, writes fail with \"attempt to",
        "  write a readonly database\". Where no journal can be made beside the file (a read-only folder) the",
        "  program says so instead (\"its folder is read-only\").",
        "- A file another program renames over the open file, or makes after deleting it, shares the old",
        "  file's WAL and its index while they lie beside the path: the engine's documented hazard. The",
        "  program never writes to the old file once it is no longer at the path, never lets its file",
        "  check's connection open the path then, and empties the old log (into the old file) before it lets",
        "  go; but a program that opens the new file before that takes the old log for the new file's.",
        "- A trigger that raises with FAIL keeps the rows its statement changed before it (\"clear data\"",
        "  then deletes only part of the table); ABORT, the default, undoes them.",
        "- A symbolic link to a missing file is followed: the engine creates the file it names, as for any",
        "  missing file.",
        "- The program itself refuses anything at the path that is not a regular file (a folder, a FIFO, a",
        "  device) before the engine opens it: the engine would open a FIFO and then wait forever for data.",
        "- The process-wide injector does not fail the allocations the window toolkit's own libraries (Qt)",
        "  make for themselves: Qt is not built to survive a failed allocation (its widgets are compiled",
        "  without exceptions), so a failure there is Qt's to handle. Nor those the C library makes for its",
        "  own work (its buffers, the loader's), nor those of other threads. It fails those of the program's",
        "  own code (including the toolkit's inline code compiled into it), of the engine, of the C++ library",
        "  working for either, and the anonymous mappings they make (the result store's chunks of 2 MB and",
        "  more); a file's mapping is not an allocation.",
        "- Damage the quick check does not look for (an index whose entries disagree with its table) is",
        "  not refused; `PRAGMA integrity_check` would find it, at several times the cost.",
        "- SQLite 3.40's quick check skips the free list and the pages no table uses when the first entry",
        "  of its table list is a view or a virtual table. In such files the check walks the free list",
        "  itself (`PRAGMA quick_check(sqlite_schema)`) and counts every page through the engine (b-tree",
        "  pages from `dbstat`, the header's free count, the engine's own pages) against the file's page",
        "  count, reading the tables a second time. A free list that names a page a table also uses, in a",
        "  file that also leaves exactly as many pages unused, adds up and is not refused: without a way to",
        "  read a page's bytes through the engine (`sqlite_dbpage` is not built into Debian's SQLite), the",
        "  free list's page numbers cannot be compared with the tables'.",
        "",
        "## Test summary",
        "",
        "```",
        *summary,
        "```",
        "",
    ]
    with open(path, "w", encoding="utf-8") as out:
        out.write("\n".join(lines))


def main():
    build_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build")
    output = sys.argv[2] if len(sys.argv) > 2 else os.path.join(ROOT, "docs", "RELIABILITY.md")
    returncode, text = run_tests(build_dir)
    engine, sweeps, summary = parse(text)
    if not sweeps:
        sys.exit("the tests printed no sweep lines:\n" + text[-2000:])
    write_report(output, engine, sweeps, summary, returncode)
    print(f"{output}: {len(sweeps)} sweeps" + ("" if returncode == 0 else " (the tests FAILED)"))
    return returncode


if __name__ == "__main__":
    sys.exit(main())

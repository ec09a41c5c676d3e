#!/usr/bin/python3
"""Compares what netdesk's command-line cases left on Linux and under wine.

    compare_runs.py LINUX_DIR LINUX_ROOT WINDOWS_DIR WINDOWS_ROOT

Both folders must hold the same files. The complex's own files (work files,
razbor.txt, CSV exports, the drawing) must be the same bytes. A *.db file is
compared table by table, row by row: the input tables exactly; in the result
tables a real may differ in its last bits (the C libraries' pow and log are
not rounded alike), within 1e-9 of its size, and the time of the calculation
is not compared (nor in the exported summary.csv). The console texts (*.out,
*.err) are compared with each side's root folder written as <ROOT>,
backslashes as slashes and times of day masked. Prints one line per difference; exit 1 when there is any.
"""

import pathlib
import re
import sqlite3
import sys

RESULT_TABLES = {"calc_run", "node_results", "section_results", "source_results", "calc_warnings"}
TIME = re.compile(r"\d{4}-\d\d-\d\d[T ]\d\d:\d\d:\d\dZ?")
# Tables whose texts hold the time they were written (the history's steps).
TIMED_TABLES = RESULT_TABLES | {"history"}


def rows_of(path):
    db = sqlite3.connect("file:%s?mode=ro" % path, uri=True)
    tables = [r[0] for r in db.execute("SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY name")]
    out = {}
    for t in tables:
        out[t] = (db.execute("SELECT sql FROM sqlite_schema WHERE name = ?", (t,)).fetchone()[0],
                  db.execute('SELECT * FROM "%s" ORDER BY 1, 2' % t if t != "sqlite_sequence" else
                             'SELECT * FROM "%s"' % t).fetchall())
    out["user_version"] = ("", db.execute("PRAGMA user_version").fetchall())
    db.close()
    return out


def same_value(a, b, table):
    if isinstance(a, float) and isinstance(b, float) and table in RESULT_TABLES:
        return abs(a - b) <= 1e-9 * max(1.0, abs(a), abs(b))
    if isinstance(a, str) and isinstance(b, str) and table in TIMED_TABLES:
        return TIME.sub("<TIME>", a) == TIME.sub("<TIME>", b)
    return a == b and type(a) is type(b)


def compare_db(name, linux, windows, say):
    left, right = rows_of(linux), rows_of(windows)
    if sorted(left) != sorted(right):
        return say("%s: tables %s / %s" % (name, sorted(left), sorted(right)))
    for table in sorted(left):
        (ls, lrows), (rs, rrows) = left[table], right[table]
        if ls != rs:
            say("%s: %s: the schema differs" % (name, table))
        elif len(lrows) != len(rrows):
            say("%s: %s: %d rows on Linux, %d under wine" % (name, table, len(lrows), len(rrows)))
        else:
            for lrow, rrow in zip(lrows, rrows):
                if len(lrow) != len(rrow) or not all(same_value(a, b, table) for a, b in zip(lrow, rrow)):
                    say("%s: %s: %r / %r" % (name, table, lrow, rrow))
                    break


def console_text(path, root):
    text = path.read_bytes().decode("utf-8", "replace").replace(root, "<ROOT>")
    return TIME.sub("<TIME>", text.replace("\\", "/"))


def main():
    linux, linux_root, windows, windows_root = sys.argv[1:5]
    linux, windows = pathlib.Path(linux), pathlib.Path(windows)
    problems = []
    say = problems.append
    names = lambda top: sorted(str(p.relative_to(top)) for p in top.rglob("*") if p.is_file())
    left, right = names(linux), names(windows)
    for missing in sorted(set(left) ^ set(right)):
        say("%s: only %s" % (missing, "on Linux" if missing in left else "under wine"))
    compared = 0
    for name in sorted(set(left) & set(right)):
        a, b = linux / name, windows / name
        if name.endswith((".db-wal", ".db-shm")):
            continue
        compared += 1
        if name.endswith(".db"):
            compare_db(name, a, b, say)
        elif name.endswith((".out", ".err")):
            if console_text(a, linux_root) != console_text(b, windows_root):
                say("%s: the console text differs" % name)
        elif name.endswith("summary.csv"):
            if TIME.sub("<TIME>", a.read_text("utf-8")) != TIME.sub("<TIME>", b.read_text("utf-8")):
                say("%s: differs beyond the time of the calculation" % name)
        elif a.read_bytes() != b.read_bytes():
            say("%s: the bytes differ" % name)
    for p in problems:
        print("  " + p)
    print("%d files compared, %d differences" % (compared, len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())

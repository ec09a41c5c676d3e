#!/usr/bin/env python3
"""Writes examples/sample/csv/, the sample network of tools/make-sample.py as
the CSV folder that `netdesk import` reads: the same nodes, sections, pipes,
loads and source, with the lengths the report gives (the plan distance in
metres, rounded) and pressures in kPa (gauge).

The files are what `netdesk export` writes of a database that holds the
sample: their columns, their order and every number's text are netdesk's
own, from its one description of the tables. This script only says which
value each record has.

    tools/make-sample-csv.py [--netdesk PROGRAM] [OUTPUT_DIR]   (default: examples/sample/csv)
    tools/make-sample-csv.py [--netdesk PROGRAM] --check        the committed files are what it writes

PROGRAM defaults to build/bin/netdesk.
"""

import argparse
import csv
import importlib.util
import io
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
found = importlib.util.spec_from_file_location("make_sample", HERE / "make-sample.py")
sample = importlib.util.module_from_spec(found)
found.loader.exec_module(sample)

KPA_PER_KGF_CM2 = 98.0665
ROUGHNESS_MM = 0.1  # electric-welded steel
DISTRICT = (1, sample.NETWORK_NAME)
# The network's name as TALVO.WK1's header line carries it.
TITLE = "Заречный"


def kpa(kgf_cm2):
    """A pressure of the old files in kPa, to 0.1 kPa."""
    return round(kgf_cm2 * KPA_PER_KGF_CM2, 1)


def write(path, records):
    """A table's records, each a dict of column and value, as a CSV file for the import."""
    columns = list(dict.fromkeys(column for record in records for column in record))
    out = io.StringIO()
    writer = csv.DictWriter(out, columns, lineterminator="\r\n")
    writer.writeheader()
    writer.writerows(records)
    path.write_bytes(out.getvalue().encode("utf-8"))


def netdesk(program, *args):
    done = subprocess.run([program, *map(str, args)], capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"make-sample-csv: netdesk {args[0]} failed ({done.returncode}): {done.stderr.strip()}")


def check(program):
    committed = HERE.parent / "examples" / "sample" / "csv"
    with tempfile.TemporaryDirectory() as fresh:
        make(program, Path(fresh))
        differ = [f.name for f in sorted(Path(fresh).iterdir())
                  if not (committed / f.name).is_file() or (committed / f.name).read_bytes() != f.read_bytes()]
    if differ:
        sys.exit(f"make-sample-csv: examples/sample/csv differs from what it writes: {', '.join(differ)}")


def tables():
    """The sample's records, table by table; what is left out takes netdesk's default."""
    nodes = {key: (key, x, y, load) for key, x, y, load, _ in sample.NODES}
    numbers = sample.number_nodes()
    p, _via = sample.pressures(nodes, sample.SECTIONS)
    sections = []
    for i, (a, b, d) in enumerate(sample.SECTIONS):
        t1, t2 = sample.ordered_ends(p, a, b)
        sections.append({"number": i + 1, "node1": numbers[t1], "node2": numbers[t2],
                         "length_m": round(sample.section_length(nodes[a], nodes[b])),
                         "pipe_type": sample.PIPE_BY_DIAMETER[d][0], "district": DISTRICT[0]})
    consumers = [(key, load, remark) for key, _x, _y, load, remark in sample.NODES if load > 0]
    return {
        "general": [{"name": TITLE, "category": "medium", "min_pressure_kpa": kpa(sample.MIN_ALLOWED)}],
        "pipes": [{"type": n, "name": "сталь электросварная", "outer_mm": outer, "wall_mm": wall,
                   "roughness_mm": ROUGHNESS_MM} for n, outer, wall, _klass, _drop in sample.PIPES],
        "districts": [{"number": DISTRICT[0], "name": DISTRICT[1]}],
        "nodes": [{"number": numbers[key], "x": x, "y": y, "name": remark}
                  for key, x, y, _load, remark in sample.NODES],
        "sections": sections,
        "sources": [{"node": numbers["S"], "pressure_kpa": kpa(sample.SOURCE_PRESSURE), "name": "ГРП-1"}],
        "consumers": [{"number": i + 1, "node": numbers[key], "load_m3_h": load, "name": remark}
                      for i, (key, load, remark) in enumerate(consumers)],
    }


def make(program, out):
    """The sample imported into a scratch database and exported into `out`."""
    records = tables()
    with tempfile.TemporaryDirectory() as scratch:
        given = Path(scratch) / "given"
        given.mkdir()
        for table, rows in records.items():
            write(given / f"{table}.csv", rows)
        db = Path(scratch) / "sample.db"
        netdesk(program, "init", db)
        netdesk(program, "import", db, given)
        netdesk(program, "export", db, out)
    return records


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--netdesk", default=str(HERE.parent / "build" / "bin" / "netdesk"))
    parser.add_argument("--check", action="store_true")
    parser.add_argument("out", nargs="?", default=str(HERE.parent / "examples" / "sample" / "csv"))
    args = parser.parse_args()
    if not Path(args.netdesk).is_file():
        sys.exit(f"make-sample-csv: no netdesk at {args.netdesk}: build it first, or name it with --netdesk")
    if args.check:
        return check(args.netdesk)
    records = make(args.netdesk, Path(args.out))
    print(f"make-sample-csv: {len(records['nodes'])} nodes, {len(records['sections'])} sections, "
          f"{len(records['consumers'])} consumers -> {args.out}")


if __name__ == "__main__":
    main()

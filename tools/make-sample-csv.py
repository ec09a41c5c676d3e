#!/usr/bin/env python3
"""Writes examples/sample/csv/, the sample network of tools/make-sample.py as
the CSV folder that `netdesk import` reads: the same nodes, sections, pipes,
loads and source, with the lengths the report gives (the plan distance in
metres, rounded) and pressures in kPa (gauge).

    tools/make-sample-csv.py [OUTPUT_DIR]      (default: examples/sample/csv)
    tools/make-sample-csv.py --check           the committed files are what it writes
"""

import csv
import importlib.util
import io
import sys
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
    return f"{kgf_cm2 * KPA_PER_KGF_CM2:.1f}"


def number(value):
    """The shortest text of a number, as netdesk writes it."""
    return repr(float(value)).removesuffix(".0") if float(value).is_integer() else repr(float(value))


def write(path, header, rows):
    out = io.StringIO()
    writer = csv.writer(out, lineterminator="\r\n")
    writer.writerow(header)
    writer.writerows(rows)
    path.write_bytes(out.getvalue().encode("utf-8"))


def check():
    import tempfile
    committed = HERE.parent / "examples" / "sample" / "csv"
    with tempfile.TemporaryDirectory() as fresh:
        sys.argv = [sys.argv[0], fresh]
        main()
        differ = [f.name for f in sorted(Path(fresh).iterdir())
                  if not (committed / f.name).is_file() or (committed / f.name).read_bytes() != f.read_bytes()]
    if differ:
        sys.exit(f"make-sample-csv: examples/sample/csv differs from what it writes: {', '.join(differ)}")


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else HERE.parent / "examples" / "sample" / "csv"
    out.mkdir(parents=True, exist_ok=True)
    nodes = {key: (key, x, y, load) for key, x, y, load, _ in sample.NODES}
    numbers = sample.number_nodes()
    p, _via = sample.pressures(nodes, sample.SECTIONS)

    write(out / "general.csv",
          ["name", "category", "density_kg_m3", "viscosity_m2_s", "local_loss_percent", "min_pressure_kpa"],
          [[TITLE, "medium", "0.73", "1.43e-05", "10", kpa(sample.MIN_ALLOWED)]])
    write(out / "pipes.csv", ["type", "name", "outer_mm", "wall_mm", "roughness_mm"],
          [[n, "сталь электросварная", outer, number(wall), ROUGHNESS_MM]
           for n, outer, wall, _klass, _drop in sample.PIPES])
    write(out / "districts.csv", ["number", "name"], [list(DISTRICT)])
    write(out / "nodes.csv", ["number", "x", "y", "name"],
          [[numbers[key], x, y, remark] for key, x, y, _load, remark in sample.NODES])
    rows = []
    for i, (a, b, d) in enumerate(sample.SECTIONS):
        t1, t2 = sample.ordered_ends(p, a, b)
        length = round(sample.section_length(nodes[a], nodes[b]))
        rows.append([i + 1, numbers[t1], numbers[t2], length, sample.PIPE_BY_DIAMETER[d][0], DISTRICT[0]])
    write(out / "sections.csv", ["number", "node1", "node2", "length_m", "pipe_type", "district"], rows)
    write(out / "sources.csv", ["node", "pressure_kpa", "name"],
          [[numbers["S"], kpa(sample.SOURCE_PRESSURE), "ГРП-1"]])
    consumers = [(key, load, remark) for key, _x, _y, load, remark in sample.NODES if load > 0]
    write(out / "consumers.csv", ["number", "node", "load_m3_h", "name"],
          [[i + 1, numbers[key], number(load), remark] for i, (key, load, remark) in enumerate(consumers)])
    print(f"make-sample-csv: {len(sample.NODES)} nodes, {len(rows)} sections, "
          f"{len(consumers)} consumers -> {out}")


if __name__ == "__main__":
    check() if sys.argv[1:] == ["--check"] else main()

#!/usr/bin/env python3
"""Writes the sample network of examples/sample/: a small district fed by one
gas-regulating station, with mains of 300 to 150 mm, distribution pipes of
100 to 65 mm and 50 mm service lines to the consumers, a few loops, and
axis-parallel and diagonal sections.

    tools/make-sample.py [OUTPUT_DIR]      (default: examples/sample)

Files written, CP866 text with CR LF line ends, in the fixed columns of their
formats:
  TALVO.WK1   node work file (header line and one line per node)
  TALVO.WK2   section work file (a comment line and one line per section)
  razbor.txt  the calculation report: general data, source, sections, nodes
  trub.wrk    the pipe list, asterisks between its columns

Pressures (kgf/cm2) fall away from the source: every node gets the source
pressure less the smallest sum of section drops on a path to it, and every
section line carries the pressures of its two ends, the upstream end first.
"""

import heapq
import math
import sys
from pathlib import Path

SOURCE_PRESSURE = 3.00
MIN_ALLOWED = 2.00

# Pipe list: number, outer diameter (mm, the section's diameter field),
# wall (mm), nominal class that schemgeo gives it, pressure drop per km
# at the district's usual load (kgf/cm2).
PIPES = [
    (1, 57, 3.0, 50, 0.30),
    (2, 76, 3.0, 65, 0.26),
    (3, 89, 3.5, 80, 0.22),
    (4, 108, 4.0, 100, 0.18),
    (5, 159, 4.5, 150, 0.12),
    (6, 219, 6.0, 200, 0.08),
    (7, 273, 7.0, 250, 0.06),
    (8, 325, 8.0, 300, 0.04),
]
PIPE_BY_DIAMETER = {p[1]: p for p in PIPES}

# Nodes: key, x, y (metres on the town plan), load (m3/h; 0 for a junction),
# remark written after the columns of the node line.
NODES = [
    ("S", 100, 1100, 0, "ГРП-1, источник"),
    # the avenue, west to east
    ("A2", 500, 1100, 0, "пр. Мира / ул. Западная"),
    ("A3", 900, 1100, 0, "пр. Мира / ул. Садовая"),
    ("A4", 1300, 1100, 0, "пр. Мира, 14"),
    ("A5", 1700, 1100, 0, "пр. Мира / ул. Лесная"),
    ("A6", 2100, 1100, 0, "пр. Мира / ул. Речная"),
    ("A7", 2500, 1100, 0, "пр. Мира / ул. Полевая"),
    ("A8", 2900, 1100, 0, "пр. Мира / ул. Восточная"),
    ("A9", 3300, 1100, 12.0, "пр. Мира, 80: котельная"),
    # the north-west branch from the station
    ("W", 500, 1500, 0, "ул. Западная, 9"),
    ("W2", 500, 1900, 0, "ул. Западная / ул. Северная"),
    # the middle street
    ("M3", 900, 1500, 0, "ул. Садовая, 21"),
    ("M5", 1700, 1500, 0, "ул. Лесная, 18"),
    ("M7", 2500, 1500, 0, "ул. Полевая, 7"),
    ("M8", 2900, 1500, 6.5, "ул. Восточная, 12"),
    ("E1", 2300, 1300, 9.0, "бульвар, 3"),
    # the north street
    ("N3", 900, 1900, 0, "ул. Северная / ул. Садовая"),
    ("N4", 1300, 1900, 0, "ул. Северная, 10"),
    ("N5", 1700, 1900, 0, "ул. Северная / ул. Лесная"),
    ("N6", 2100, 1900, 0, "ул. Северная, 31"),
    ("N7", 2500, 1900, 0, "ул. Северная / ул. Полевая"),
    ("N8", 2900, 1900, 0, "ул. Северная, 55"),
    ("N9", 3300, 1900, 0, "ул. Северная, 70"),
    # the south-middle street and the square
    ("Q2", 500, 700, 0, "ул. Западная, 30"),
    ("Q3", 900, 700, 0, "ул. Садовая, 40"),
    ("C", 1300, 700, 0, "пл. Победы"),
    ("Q5", 1700, 700, 0, "ул. Лесная, 37"),
    ("Q6", 2100, 700, 0, "ул. Речная, 11"),
    ("Q7", 2500, 700, 0, "ул. Полевая, 26"),
    ("Q8", 2900, 700, 0, "ул. Восточная, 29"),
    ("Q9", 3300, 700, 7.5, "ул. Восточная, 44"),
    # the south street
    ("P2", 500, 300, 0, "ул. Южная / ул. Западная"),
    ("P3", 900, 300, 0, "ул. Южная / ул. Садовая"),
    ("P4", 1300, 300, 0, "ул. Южная, 20"),
    ("P5", 1700, 300, 0, "ул. Южная / ул. Лесная"),
    ("P6", 2100, 300, 0, "ул. Южная / ул. Речная"),
    ("P7", 2500, 300, 0, "ул. Южная / ул. Полевая"),
    ("P8", 2900, 300, 0, "ул. Южная, 61"),
    # consumers on service lines
    ("c1", 1300, 2100, 35.0, "школа № 3"),
    ("c2", 2100, 2100, 22.0, "жилой дом, ул. Северная 31а"),
    ("c3", 1900, 2100, 14.0, "детский сад"),
    ("c4", 2700, 2100, 18.5, "жилой дом, ул. Полевая 2"),
    ("c5", 3300, 2100, 40.0, "котельная квартала 7"),
    ("c6", 300, 2100, 16.0, "жилой дом, ул. Западная 1"),
    ("c7", 300, 500, 8.0, "гаражный кооператив"),
    ("c8", 700, 100, 25.0, "склад ОРС"),
    ("c9", 1100, 100, 11.5, "магазин"),
    ("c10", 1500, 100, 28.0, "поликлиника"),
    ("c11", 2100, 100, 45.0, "баня"),
    ("c12", 2700, 100, 19.0, "жилой дом, ул. Южная 40"),
    ("c13", 3100, 100, 30.0, "хлебозавод"),
    ("c14", 1100, 1300, 21.0, "жилой дом, пр. Мира 9"),
    ("c15", 1500, 1300, 9.5, "гастроном"),
    ("c16", 1900, 1300, 12.5, "столовая"),
    ("c17", 700, 1700, 17.0, "жилой дом, ул. Садовая 15"),
    ("c18", 1100, 1700, 20.0, "жилой дом, ул. Северная 4"),
    ("c19", 2300, 1700, 15.5, "общежитие"),
    ("c20", 2700, 1300, 13.0, "жилой дом, ул. Полевая 9"),
    ("c21", 2700, 900, 24.0, "прачечная"),
    ("c22", 3100, 1300, 10.0, "жилой дом, пр. Мира 77"),
    ("c23", 2300, 900, 14.5, "детский сад № 5"),
]

# Sections: the two nodes (in any order: the file puts the upstream end
# first) and the pipe's outer diameter.
SECTIONS = [
    # the avenue main, 300 mm down to 100 mm
    ("S", "A2", 325), ("A2", "A3", 325), ("A3", "A4", 325), ("A4", "A5", 273),
    ("A5", "A6", 273), ("A6", "A7", 219), ("A7", "A8", 159), ("A8", "A9", 108),
    # the north-west branch, diagonal out of the station
    ("S", "W", 219), ("W", "M3", 159), ("W", "W2", 108), ("W2", "N3", 89),
    # the cross streets to the north
    ("A3", "M3", 219), ("M3", "N3", 159), ("A5", "M5", 219), ("M5", "N5", 159),
    ("A7", "M7", 159), ("M7", "N7", 108), ("A8", "M8", 108), ("M8", "N8", 89),
    ("A6", "E1", 108), ("E1", "M7", 108),
    # the north street
    ("N3", "N4", 159), ("N4", "N5", 159), ("N5", "N6", 159), ("N6", "N7", 108),
    ("N7", "N8", 89), ("N8", "N9", 76),
    # the cross streets to the south
    ("A2", "Q2", 108), ("Q2", "P2", 89), ("A3", "Q3", 219), ("Q3", "P3", 159),
    ("A5", "Q5", 219), ("Q5", "P5", 159), ("A6", "Q6", 108), ("Q6", "P6", 89),
    ("A7", "Q7", 159), ("Q7", "P7", 108), ("A8", "Q8", 108), ("Q8", "P8", 89),
    ("A9", "Q9", 76), ("Q8", "Q9", 76), ("Q5", "Q6", 89),
    # the square, four diagonal streets
    ("A3", "C", 159), ("A5", "C", 159), ("P3", "C", 108), ("P5", "C", 108),
    # the south street
    ("P2", "P3", 89), ("P3", "P4", 159), ("P4", "P5", 159), ("P5", "P6", 108),
    ("P6", "P7", 108), ("P7", "P8", 89),
    # service lines
    ("N4", "c1", 57), ("N6", "c2", 57), ("N5", "c3", 57), ("N7", "c4", 57),
    ("N9", "c5", 57), ("W2", "c6", 57), ("Q2", "c7", 57), ("P2", "c8", 57),
    ("P4", "c9", 57), ("P4", "c10", 57), ("P6", "c11", 57), ("P7", "c12", 57),
    ("P8", "c13", 57), ("A4", "c14", 57), ("A4", "c15", 57), ("A5", "c16", 57),
    ("M3", "c17", 57), ("N4", "c18", 57), ("N6", "c19", 57), ("A7", "c20", 57),
    ("A8", "c21", 57), ("A9", "c22", 57), ("Q6", "c23", 57),
]

# The header's two integers after the blanks of bytes 5..57, read by ressplit
# (its "%d%d%d" takes the node count first): 2 puts the pipe number first in
# every uch.wrk line, 1 is the calculation variant.
HEADER_LAYOUT = 2
HEADER_VARIANT = 1
NETWORK_NAME = "Микрорайон Заречный"


def number_nodes():
    return {key: n for n, (key, *_rest) in enumerate(NODES, start=1)}


def section_length(a, b):
    return math.hypot(a[1] - b[1], a[2] - b[2])


def pressures(nodes, sections):
    """Source pressure less the smallest sum of drops on a path; the tree of
    those paths, for the flows."""
    drop = {}
    adjacent = {key: [] for key in nodes}
    for i, (a, b, d) in enumerate(sections):
        dp = section_length(nodes[a], nodes[b]) / 1000 * PIPE_BY_DIAMETER[d][4]
        drop[i] = dp
        adjacent[a].append((b, i))
        adjacent[b].append((a, i))
    best = {"S": 0.0}
    via = {}
    queue = [(0.0, "S")]
    while queue:
        dist, key = heapq.heappop(queue)
        if dist > best[key]:
            continue
        for other, i in adjacent[key]:
            nd = dist + drop[i]
            if other not in best or nd < best[other] - 1e-12:
                best[other] = nd
                via[other] = i
                heapq.heappush(queue, (nd, other))
    missing = set(nodes) - set(best)
    if missing:
        sys.exit(f"make-sample: nodes not connected to the source: {sorted(missing)}")
    return {k: round(SOURCE_PRESSURE - v, 2) for k, v in best.items()}, via


def flows(nodes, sections, via):
    """Flow of every tree section: the loads beyond it; a loop-closing
    section carries a small share of the flows at its ends."""
    load = {key: nodes[key][3] for key in nodes}
    children = {key: [] for key in nodes}
    for key, i in via.items():
        a, b, _ = sections[i]
        children[a if b == key else b].append((key, i))
    flow = {}

    def carried(key):
        total = load[key]
        for child, i in children[key]:
            f = carried(child)
            flow[i] = f
            total += f
        return total

    total = carried("S")
    for i, (a, b, _) in enumerate(sections):
        if i not in flow:
            ends = [flow.get(via.get(k), 0.0) for k in (a, b)]
            flow[i] = round(0.12 * sum(ends) / 2 + 1.5, 3)
    return flow, total


def cp866(text):
    return text.encode("cp866")


def write_lines(path, lines):
    path.write_bytes(b"".join(cp866(line) + b"\r\n" for line in lines))


def pad(text, width):
    if len(text) > width:
        sys.exit(f"make-sample: {text!r} is wider than {width} columns")
    return text + " " * (width - len(text))


def wk1_lines(numbers, nodes):
    header = f"{len(NODES):5d}" + " " * 53 + f"{HEADER_LAYOUT:5d}{HEADER_VARIANT:5d}  Заречный"
    lines = [header]
    for key, x, y, _load, remark in NODES:
        lines.append(pad(f"{numbers[key]:4d}{x:5d}{y:5d}", 36) + remark)
    assert all(len(line) <= 98 for line in lines)
    return lines


def ordered_ends(p, a, b):
    return (a, b) if p[a] >= p[b] else (b, a)


def wk2_lines(numbers, nodes, p, flow):
    lines = ["** Участки сети: №, узел - узел, труба, расход м3/ч, P1, P2 кгс/см2, D мм"]
    for i, (a, b, d) in enumerate(SECTIONS):
        t1, t2 = ordered_ends(p, a, b)
        fields = (f"*{i + 1:3d}{numbers[t1]:5d} -{numbers[t2]:5d}{PIPE_BY_DIAMETER[d][0]:4d}"
                  f"{flow[i]:9.3f}{p[t1]:7.2f}{p[t2]:7.2f}{d:6d}")
        lines.append(pad(pad(fields, 85), 125))
    assert all(len(line) == 125 for line in lines[1:])
    return lines


def razbor_lines(numbers, nodes, p, flow, total):
    total_length = sum(round(section_length(nodes[a], nodes[b])) for a, b, _ in SECTIONS)
    lowest = min(p.values())
    consumers = sum(1 for n in NODES if n[3] > 0)
    obs = ["'OBS'"] + ["0"] * 10 + [
        f"'{NETWORK_NAME}'", "'г. Энск'", "0.73", "8000", "1.43E-05",
        f"{SOURCE_PRESSURE:.2f}", f"{MIN_ALLOWED:.2f}",
        str(len(NODES)), str(len(SECTIONS)), str(total_length), f"{total:.1f}", f"{lowest:.2f}",
    ]
    lines = [",".join(obs)]
    sx, sy = nodes["S"][1], nodes["S"][2]
    lines.append(f"'ISTK',{sx},{sy},0,0,0,0,0,{numbers['S']},{SOURCE_PRESSURE:.2f},{math.ceil(total / 100) * 100},0")
    for i, (a, b, d) in enumerate(SECTIONS):
        t1, t2 = ordered_ends(p, a, b)
        length = round(section_length(nodes[a], nodes[b]))
        lines.append(f"'UCHAST',{i + 1},{numbers[t1]},{numbers[t2]},{length},{d},{flow[i]:.3f},"
                     f"{PIPE_BY_DIAMETER[d][0]},0")
    for key, x, y, load, _remark in NODES:
        lines.append(f"'USEL',{x},{y},{p[key]:.2f},0,0,0,0,{numbers[key]},{load:.1f},0")
    assert all(len(line) <= 138 for line in lines), "a report line over 138 characters"
    assert consumers == sum(1 for n in NODES if n[3] != 0)
    return lines


def trub_lines():
    lines = ["* №  *  Dн  *   s  *  Ду  * материал                 *"]
    for n, outer, wall, klass, _ in PIPES:
        lines.append(f"*{n:3d} *{outer:5d} *{wall:5.1f} *{klass:5d} * {'сталь электросварная':<24} *")
    return lines


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "examples" / "sample"
    out.mkdir(parents=True, exist_ok=True)
    nodes = {key: (key, x, y, load) for key, x, y, load, _ in NODES}
    numbers = number_nodes()
    p, via = pressures(nodes, SECTIONS)
    flow, total = flows(nodes, SECTIONS, via)
    write_lines(out / "TALVO.WK1", wk1_lines(numbers, nodes))
    write_lines(out / "TALVO.WK2", wk2_lines(numbers, nodes, p, flow))
    write_lines(out / "razbor.txt", razbor_lines(numbers, nodes, p, flow, total))
    write_lines(out / "trub.wrk", trub_lines())
    print(f"make-sample: {len(NODES)} nodes, {len(SECTIONS)} sections, "
          f"pressures {min(p.values()):.2f} to {max(p.values()):.2f}, load {total:.1f} m3/h -> {out}")


if __name__ == "__main__":
    main()

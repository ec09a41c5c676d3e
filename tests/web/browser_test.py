#!/usr/bin/python3
"""netdesk's screens and map in a real headless browser.

Debian's chromium, driven by python3-selenium through /usr/bin/chromedriver,
against `netdesk serve` on a free loopback port over scratch databases: the
sample network (record screens, import, calculation, screenshots), an
irregular generated one (the map: labels, find, click) and talvo-gen's
10^4-node town (the map's click and edit at that size). Every page's console
is read: a JavaScript error fails the test.

    browser_test.py --netdesk build/bin/netdesk --out build/web-browser
    browser_test.py --netdesk build-win/bin/netdesk.exe --emulator wine --out ...

Exit 0: passed; 1: failed; 77: chromium, chromedriver or selenium missing
(CTest reports that as skipped).
"""

import argparse
import os
import pathlib
import random
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time
import traceback
import zipfile

SKIP = 77
CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
SOURCE = pathlib.Path(__file__).resolve().parents[2]

try:
    from selenium import webdriver
    from selenium.common.exceptions import StaleElementReferenceException, TimeoutException, WebDriverException
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support import expected_conditions as EC
    from selenium.webdriver.support.ui import Select, WebDriverWait
except ImportError:
    webdriver = None


# ----------------------------------------------------------------- networks

def write_csv(folder, name, header, rows):
    def cell(v):
        text = str(v)
        return '"' + text.replace('"', '""') + '"' if any(c in text for c in ',"\n') else text
    with open(folder / name, "w", encoding="utf-8", newline="") as f:
        f.write(",".join(header) + "\r\n")
        for row in rows:
            f.write(",".join(cell(v) for v in row) + "\r\n")


def irregular_network(folder, seed=11, centre=(36, 24)):
    """A town as real data has it: a dense old centre on a jittered street
    grid with missing blocks, sparse outskirts on long branches, two nodes on
    one spot, parallel second lines, two stations, gaps in the numbering."""
    rnd = random.Random(seed)
    folder.mkdir(parents=True, exist_ok=True)
    nodes, sections, consumers = [], [], []
    grid = {}
    number = 1

    def node(x, y):
        nonlocal number
        n = number
        number += rnd.choice((1, 1, 1, 2, 5))
        nodes.append((n, int(round(x)), int(round(y)), "узел %d" % n))
        return n

    def section(a, b, length, pipe, district):
        sections.append((len(sections) + 1, a, b, round(length, 1), pipe, district))

    cols, rows = centre
    for j in range(rows):
        for i in range(cols):
            if rnd.random() < 0.06 and 0 < i < cols - 1 and 0 < j < rows - 1:
                continue  # a missing block
            grid[i, j] = node(2000 + 35 * i + rnd.uniform(-9, 9), 2000 + 35 * j + rnd.uniform(-9, 9))
    for (i, j), n in grid.items():
        for di, dj in ((1, 0), (0, 1)):
            m = grid.get((i + di, j + dj))
            if m and rnd.random() < 0.9:
                section(n, m, 35 + rnd.uniform(-5, 5), 3 if j % 6 == 0 else 2, 1)
    coords = {n: (x, y) for n, x, y, _ in nodes}
    edge = [n for (i, j), n in grid.items() if i in (0, cols - 1) or j in (0, rows - 1)]
    for b in range(14):
        at = rnd.choice(edge)
        x, y = coords[at]
        angle = rnd.uniform(0, 6.283)
        import math
        for _ in range(rnd.randint(4, 14)):
            step = rnd.uniform(150, 420)
            angle += rnd.uniform(-0.4, 0.4)
            x, y = x + step * math.cos(angle), y + step * math.sin(angle)
            x, y = max(-9000, min(32000, x)), max(-9000, min(32000, y))
            n = node(x, y)
            coords[n] = (x, y)
            section(at, n, step, 1, 2 + b % 2)
            at = n
    keys = list(grid.values())
    for k in range(8):  # a second line beside a main
        s = rnd.choice(sections[:len(grid)])
        section(s[1], s[2], s[3], 1, s[5])
    for k in range(6):  # two nodes on one spot, joined by a fitting
        a = rnd.choice(keys)
        x, y = coords[a]
        b = node(x, y)
        section(a, b, 0.5, 2, 1)
    sources = [(grid[0, 0], 300.0, "ГРС-Запад"), (grid[cols - 1, rows - 1], 300.0, "ГРС-Восток")]
    src = {s[0] for s in sources}
    for n, _, _, _ in nodes:
        if n not in src and rnd.random() < 0.35:
            consumers.append((len(consumers) + 1, n, round(rnd.uniform(0.5, 6), 2), "дом %d" % (len(consumers) + 1)))
    write_csv(folder, "general.csv", ["name", "category", "density_kg_m3", "viscosity_m2_s", "local_loss_percent", "min_pressure_kpa"],
              [("Проверочный город", "medium", 0.73, "1.43e-05", 10, 250)])
    write_csv(folder, "pipes.csv", ["type", "name", "outer_mm", "wall_mm", "roughness_mm"],
              [(1, "57x3", 57, 3, 0.1), (2, "108x4", 108, 4, 0.1), (3, "219x6", 219, 6, 0.1)])
    write_csv(folder, "districts.csv", ["number", "name"], [(1, "Центр"), (2, "Север"), (3, "Юг")])
    write_csv(folder, "nodes.csv", ["number", "x", "y", "name"], nodes)
    write_csv(folder, "sections.csv", ["number", "node1", "node2", "length_m", "pipe_type", "district"], sections)
    write_csv(folder, "sources.csv", ["node", "pressure_kpa", "name"], sources)
    write_csv(folder, "consumers.csv", ["number", "node", "load_m3_h", "name"], consumers)
    return [n for n, _, _, _ in nodes]


# ------------------------------------------------------------------ servers

class Netdesk:
    def __init__(self, program, work, name, csv_folder, puts=()):
        self.program = program  # the command: the program, after its emulator when it has one
        self.db = work / (name + ".sqlite")
        self.run("init", str(self.db))
        if csv_folder:
            self.run("import", str(self.db), str(csv_folder))
        for table, *fields in puts:
            self.run("put", str(self.db), table, *fields)
        # --no-browser: where serve opens the user's browser (Windows), a test opens none.
        self.process = subprocess.Popen([*program, "serve", str(self.db), "--port", "0", "--quiet", "--no-browser"],
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.url = None
        deadline = time.time() + 60
        while time.time() < deadline:
            line = self.process.stdout.readline()
            if not line:
                break
            found = re.search(r"http://\S+", line)
            if found:
                self.url = found.group(0).rstrip("/")
                break
        if not self.url:
            self.stop()
            raise RuntimeError("netdesk serve printed no address: " + self.process.stderr.read())

    def run(self, *args, check=True):
        return subprocess.run([*self.program, *args], capture_output=True, text=True, check=check)

    def record(self, table, number):
        """The stored record as a dict, or None."""
        done = self.run("get", str(self.db), table, str(number), check=False)
        if done.returncode != 0:
            return None
        return dict(line.split("=", 1) for line in done.stdout.splitlines() if "=" in line)

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()


# ------------------------------------------------------------------ browser

def browser(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--disable-dev-shm-usage", "--window-size=1400,1000",
                 "--user-data-dir=" + str(profile)):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    return webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)


def gone(old):
    """The element is no longer in the document. Chromium says so either as a
    stale element or, when the document was replaced just then, as a node that
    "does not belong to the document"; selenium's staleness_of knows only the first."""
    def check(_):
        try:
            old.is_enabled()
            return False
        except StaleElementReferenceException:
            return True
        except WebDriverException as error:
            if "does not belong to the document" in str(error):
                return True
            raise
    return check


class Check:
    """The browser with the checks every step shares."""

    def __init__(self, driver, server):
        self.d = driver
        self.server = server

    def open(self, path):
        self.d.get(self.server.url + path)
        self.wait(lambda d: d.execute_script("return document.readyState") == "complete")
        return self

    def el(self, css):
        return self.d.find_element(By.CSS_SELECTOR, css)

    def els(self, css):
        return self.d.find_elements(By.CSS_SELECTOR, css)

    # Generous: CI runs the suite's other tests beside this one.
    def wait(self, condition, seconds=60):
        # An element the condition looks at may be replaced while it looks (a
        # popup redrawn, a page swapped): the wait looks again.
        return WebDriverWait(self.d, seconds, ignored_exceptions=(StaleElementReferenceException,)).until(condition)

    def settled(self, action):
        """Runs an action on elements looked up afresh, once more when the
        document was replaced between the look-up and the action (a page that
        has just loaded may still swap its document in)."""
        for attempt in range(3):
            try:
                return action()
            except WebDriverException as error:
                stale = "does not belong to the document" in str(error) or "stale element" in str(error)
                if attempt == 2 or not stale:
                    raise
                self.wait(lambda d: d.execute_script("return document.readyState") == "complete")

    def text(self, css):
        return self.settled(lambda: self.el(css).text)

    def type(self, css, value):
        def typing():
            field = self.el(css)
            field.clear()
            field.send_keys(value)
        self.settled(typing)

    def click(self, css):
        """A click that loads another page: waits until the new page is there."""
        for attempt in range(2):
            try:
                old = self.el("html")
                self.el(css).click()
                break
            except WebDriverException as error:
                # The element was looked up just as the document was replaced.
                if attempt or "does not belong to the document" not in str(error):
                    raise
        self.wait(gone(old))
        self.wait(lambda d: d.execute_script("return document.readyState") == "complete")

    def press(self, css):
        """A click that stays on the page (the map's controls)."""
        self.settled(lambda: self.el(css).click())

    def js_errors(self):
        """Console entries that are errors of a script or of a resource the
        page loads (a page answered 4xx on purpose is no error)."""
        bad = []
        for entry in self.d.get_log("browser"):
            if entry["level"] != "SEVERE":
                continue
            message = entry["message"]
            if entry.get("source") == "network" and not re.search(r"/(assets|api)/", message):
                continue
            bad.append(message)
        return bad


LOG = []


def say(line):
    """Printed, and kept for build/web-browser/log.txt."""
    print(line, flush=True)
    LOG.append(line)


def expect(condition, message):
    if not condition:
        raise AssertionError(message)


# -------------------------------------------------------------------- steps

def menu(c):
    c.open("/")
    links = [a.get_attribute("href") for a in c.els("#input a")]
    expect(len(links) == 7, "seven record screens in the menu, got %d" % len(links))
    for name in ("general", "pipes", "sources", "consumers", "districts", "sections", "nodes"):
        expect(any(h.endswith("/table/" + name) for h in links), "menu lacks " + name)
    expect("Расчёт" in c.text("#calculation") and "Сервис" in c.text("#service"), "menu sections")


def paging(c):
    c.open("/table/nodes?size=20")
    first = [r.get_attribute("data-record") for r in c.els("#records tbody tr")]
    info = c.text("#page-info")
    expect(info.startswith("Страница 1 из "), info)
    c.click("#next-page")
    second = [r.get_attribute("data-record") for r in c.els("#records tbody tr")]
    expect(c.text("#page-info").startswith("Страница 2 из "), c.text("#page-info"))
    expect(len(second) == 20 and int(second[0]) > int(first[-1]), "page 2 follows page 1: %s / %s" % (first[-1:], second[:1]))
    c.click("#last-page")
    pages = re.search(r"из (\d+)", c.text("#page-info")).group(1)
    expect(c.text("#page-info").startswith("Страница %s из %s" % (pages, pages)), c.text("#page-info"))


def search(c):
    c.open("/table/nodes")
    c.type("#find", "40")
    c.click("#search")
    expect(c.el("input[name=original]").get_attribute("value") == "40", "the form shows record 40")
    expect(c.el("tr.current").get_attribute("data-record") == "40", "record 40's row is marked")
    c.type("#find", "7777")
    c.click("#search")
    expect("не найдена" in c.text("#message"), "a missing record is reported")


def edit_and_write(c):
    c.open("/table/nodes?record=12")
    c.type("#f-name", "Колодец у моста")
    c.click("#write")
    expect("записана" in c.text("#message"), "write reported: " + c.text("#message"))
    expect(c.server.record("nodes", 12)["name"] == "Колодец у моста", "the name is in the database")
    expect(c.el("#f-name").get_attribute("value") == "Колодец у моста", "the form shows the stored name")


def refused_write(c):
    before = c.server.record("sections", 3)
    c.open("/table/sections?record=3")
    c.type("#f-length_m", "-5")
    # The end node is picked from the list of nodes, by number and name.
    c.settled(lambda: Select(c.el("#f-node2")).select_by_value("1"))
    c.click("#write")
    expect(c.el("#e-length_m").is_displayed(), "the length's message stands beside it")
    expect(c.el("#f-length_m").get_attribute("value") == "-5", "the form keeps what was typed")
    expect(c.server.record("sections", 3) == before, "nothing half-written reached the database")


def two_tabs(c):
    """Two tabs on one record: the second write is refused with both versions
    shown and the typed values kept; writing again goes over knowingly."""
    first = c.d.current_window_handle
    c.open("/table/nodes?record=30")
    c.type("#f-name", "правка первой вкладки")
    c.d.switch_to.new_window("tab")
    try:
        c.open("/table/nodes?record=30")
        c.type("#f-name", "правка второй вкладки")
        c.click("#write")
        expect("записана" in c.text("#message"), "the second tab's write: " + c.text("#message"))
    finally:
        c.d.close()
        c.d.switch_to.window(first)
    c.click("#write")
    expect("изменена другим пользователем" in c.text("#message"), "the conflict is reported: " + c.text("#message"))
    row = c.el("#conflict tr[data-column=name]")
    expect(row.find_element(By.CSS_SELECTOR, "td.stored").text == "правка второй вкладки", "what is stored now is shown")
    expect(row.find_element(By.CSS_SELECTOR, "td.typed").text == "правка первой вкладки", "what was typed is shown")
    expect(c.el("#f-name").get_attribute("value") == "правка первой вкладки", "the form keeps what was typed")
    expect(c.server.record("nodes", 30)["name"] == "правка второй вкладки", "the refused write changed nothing")
    c.click("#write")
    expect("записана" in c.text("#message"), "the second write goes over: " + c.text("#message"))
    expect(c.server.record("nodes", 30)["name"] == "правка первой вкладки", "the typed name is in the database")


def cancel(c):
    before = c.server.record("nodes", 20)
    c.open("/table/nodes?record=20")
    c.type("#f-x", "31999")
    c.click("#cancel")
    expect(c.el("#f-x").get_attribute("value") == before["x"], "cancel shows the stored value")
    expect(c.server.record("nodes", 20) == before, "cancel wrote nothing")


def delete_free_record(c):
    expect(c.server.record("consumers", 2) is not None, "consumer 2 exists")
    c.open("/table/consumers?record=2")
    c.click("#delete")
    expect(c.server.record("consumers", 2) is not None, "asking does not delete")
    c.click("#confirm-delete")
    expect("удалена" in c.text("#message"), c.text("#message"))
    expect(c.server.record("consumers", 2) is None, "consumer 2 is gone")


def delete_used_record(c):
    c.open("/table/nodes?record=2")
    c.click("#delete")
    c.click("#confirm-delete")
    message = c.text("#message")
    expect("не удалена" in message and "участ" in message.lower(), "the refusal names the sections: " + message)
    expect(c.server.record("nodes", 2) is not None, "node 2 is still there")


def import_bad_row(c, scratch):
    bad = scratch / "upload" / "nodes.csv"
    bad.parent.mkdir(exist_ok=True)
    bad.write_text("number,x,y,name\r\n1,100,1100,a\r\n2,сто,1100,b\r\n", encoding="utf-8")
    before = c.server.record("nodes", 1)
    c.open("/service")
    c.el("#csv-files").send_keys(str(bad))
    c.click("#import button")
    expect("Ничего не загружено" in c.text("#message"), c.text("#message"))
    expect("nodes.csv:3:" in c.text("#report"), "the bad row is named: " + c.text("#report"))
    expect(c.server.record("nodes", 1) == before and c.server.record("nodes", 40) is not None, "the database is unchanged")


def calculation(c):
    c.open("/calc")
    c.click("#run")
    expect(c.els("#summary") or c.els("#errors"), "the run shows a summary or its errors")
    hrefs = c.d.execute_script("return Array.from(document.querySelectorAll('#errors a, #warnings a')).map(a => a.href)")
    expect(all("/table/" in h for h in hrefs), "messages link to records")


def wait_for_map(c):
    started = time.time()
    c.open("/map")
    c.wait(lambda d: d.execute_script("return window.netdeskMap && window.netdeskMap.ready"), 90)
    return time.time() - started


def map_sample(c, out):
    wait_for_map(c)
    time.sleep(0.3)
    c.d.save_screenshot(str(out / "map.png"))
    legend = c.text("#legend")
    expect("источник" in legend, "the legend names the symbols: " + legend)
    c.el("#find-number").send_keys("25")
    c.press("#find-button")
    c.wait(EC.visibility_of_element_located((By.CSS_SELECTOR, ".leaflet-popup-content")))
    popup = c.text(".leaflet-popup-content")
    expect("Узел 25" in popup, popup)
    link = c.el(".leaflet-popup-content a.record-link").get_attribute("href")
    expect(link.endswith("/table/nodes?record=25"), link)


def labels_apart(c):
    boxes = c.d.execute_script(
        "return Array.from(document.querySelectorAll('.node-label')).map(function (e) {"
        " var r = e.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; });")
    for i, a in enumerate(boxes):
        for b in boxes[i + 1:]:
            overlap = min(a[2], b[2]) - max(a[0], b[0]) > 0.5 and min(a[3], b[3]) - max(a[1], b[1]) > 0.5
            expect(not overlap, "two labels overlap: %s %s" % (a, b))
    return len(boxes)


def map_city(c, numbers, out):
    seconds = wait_for_map(c)
    c.d.save_screenshot(str(out / "map-city.png"))
    stats = c.d.execute_script("return window.netdeskMap.stats")
    expect(stats["nodes"] == len(numbers), "every node drawn: %s of %d" % (stats["nodes"], len(numbers)))
    placed = labels_apart(c)
    expect(placed > 0, "some labels placed")
    ratio_far = stats["labels"] / max(1, stats["labelCandidates"])
    c.d.execute_script("var m = window.netdeskMap.map; m.setZoom(m.getZoom() + 3, {animate: false});")
    time.sleep(0.5)
    stats = c.d.execute_script("return window.netdeskMap.stats")
    labels_apart(c)
    ratio_near = stats["labels"] / max(1, stats["labelCandidates"])
    expect(ratio_near >= ratio_far, "zooming in labels more of what is in view: %.2f then %.2f" % (ratio_far, ratio_near))
    # Find a node of the outskirts, then click a node on the canvas.
    target = numbers[-3]
    c.type("#find-number", str(target))
    c.press("#find-button")
    c.wait(lambda d: "Узел %d" % target in (d.find_element(By.CSS_SELECTOR, ".leaflet-popup-content").text
                                             if d.find_elements(By.CSS_SELECTOR, ".leaflet-popup-content") else ""))
    c.d.execute_script("window.netdeskMap.map.closePopup();")
    time.sleep(0.5)  # the pan to the node has ended
    # Selenium's offsets count from the centre of the part of the element in
    # view; the map may reach below the window.
    point = c.d.execute_script(
        "var m = window.netdeskMap.map, p = m.latLngToContainerPoint(window.netdeskMap.nodeAt(arguments[0]));"
        "var r = m.getContainer().getBoundingClientRect();"
        "var top = Math.max(r.top, 0), bottom = Math.min(r.bottom, window.innerHeight);"
        "var left = Math.max(r.left, 0), right = Math.min(r.right, window.innerWidth);"
        "return [r.left + p.x - (left + right) / 2, r.top + p.y - (top + bottom) / 2];", target)
    ActionChains(c.d).move_to_element_with_offset(c.el("#map"), int(point[0]), int(point[1])).click().perform()
    c.wait(EC.visibility_of_element_located((By.CSS_SELECTOR, ".leaflet-popup-content")))
    expect("Узел %d" % target in c.text(".leaflet-popup-content"), "a click on the node shows its values")
    Select(c.el("#find-kind")).select_by_value("section")
    c.d.execute_script("window.netdeskMap.map.closePopup();")
    c.type("#find-number", "17")
    c.press("#find-button")
    c.wait(lambda d: "Участок 17" in (d.find_element(By.CSS_SELECTOR, ".leaflet-popup-content").text
                                       if d.find_elements(By.CSS_SELECTOR, ".leaflet-popup-content") else ""))
    expect("Расход" in c.text(".leaflet-popup-content"), "a section's values hold its flow: " + c.text(".leaflet-popup-content"))
    c.type("#find-number", "999999")
    c.press("#find-button")
    expect("не найден" in c.text("#map-status"), c.text("#map-status"))
    Select(c.el("#quantity")).select_by_value("velocity")
    expect("Скорость" in c.text("#legend") or "Результатов" in c.text("#legend"), c.text("#legend"))
    say("  map of %d nodes interactive in %.2f s (build %.0f ms)" % (len(numbers), seconds, stats["buildMs"]))


def generated_town(program, scratch, generator, nodes=10000):
    """talvo-gen's city of `nodes` nodes (dense centre, sparse outskirts,
    coincident nodes, parallel pipes), calculated: its results on the map.
    The generator is the one beside netdesk unless named (a netdesk.exe under
    an emulator is tested with the host's generator: its CSV is only input)."""
    if generator:
        command = [generator]
    else:
        command = [*program[:-1], str(pathlib.Path(program[-1]).with_name("talvo-gen" + pathlib.Path(program[-1]).suffix))]
    folder = scratch / "town"
    subprocess.run([*command, "city", "--nodes", str(nodes), "-C", str(folder)], check=True, capture_output=True)
    town = Netdesk(program, scratch, "town", folder)
    town.run("calc", str(town.db))
    return town


def canvas_pixel(c, x, y):
    """The map's canvas at a point of the drawing: [r, g, b, alpha]."""
    return c.d.execute_script(
        "var m = window.netdeskMap, r = m.state.renderer, p = m.map.latLngToLayerPoint(L.latLng(arguments[1], arguments[0]));"
        "var ratio = r._container.width / (r._bounds.max.x - r._bounds.min.x);"
        "var d = r._ctx.getImageData(Math.round((p.x - r._bounds.min.x) * ratio), Math.round((p.y - r._bounds.min.y) * ratio), 1, 1).data;"
        "return [d[0], d[1], d[2], d[3]];", x, y)


def map_town(c, out):
    """The map of a 10^4-node town: every node drawn, a real click on a
    section's line shows that section's values, and a moved node is drawn
    at its new place within a generous second (the figure is reported)."""
    seconds = wait_for_map(c)
    stats = c.d.execute_script("return window.netdeskMap.stats")
    expect(stats["nodes"] >= 10000, "every node drawn: %s" % stats["nodes"])
    expect(c.d.execute_script("return !!window.netdeskMap.state.data.results"), "the town's results are shown")
    # The data came once, as the page's preloads asked for it: a fetch that
    # missed them would fetch the town's megabytes twice.
    fetched = c.d.execute_script(
        "return performance.getEntriesByType('resource').map(function (e) { return e.name; })"
        ".filter(function (n) { return n.indexOf('/api/network') >= 0; }).sort()")
    expect(len(fetched) == 2 and fetched[0].endswith("/api/network.bin?part=drawing")
           and fetched[1].endswith("/api/network.bin?part=results"), "the map's data fetched once each: %s" % fetched)
    # A section alone where it runs (no node but its ends and no other line
    # near its middle), brought to some 150 pixels long, clicked with the mouse.
    number = c.d.execute_script(
        "var m = window.netdeskMap, s = m.state, pick = null;"
        "s.sections.forEach(function (x) {"
        "  var a = s.nodes.get(x.n1), b = s.nodes.get(x.n2); if (pick || !a || !b) { return; }"
        "  var len = Math.hypot(b.x - a.x, b.y - a.y); if (len < 20) { return; }"
        "  var mx = (a.x + b.x) / 2, my = (a.y + b.y) / 2, near = false;"
        "  s.nodes.forEach(function (n) { if (n !== a && n !== b && Math.hypot(n.x - mx, n.y - my) < len * 0.4) { near = true; } });"
        "  s.sections.forEach(function (y) { if (y === x || near) { return; } var c = s.nodes.get(y.n1), d = s.nodes.get(y.n2); if (!c || !d) { return; }"
        "    var dx = d.x - c.x, dy = d.y - c.y, l2 = dx * dx + dy * dy, t = l2 ? Math.max(0, Math.min(1, ((mx - c.x) * dx + (my - c.y) * dy) / l2)) : 0;"
        "    if (Math.hypot(c.x + t * dx - mx, c.y + t * dy - my) < len * 0.2) { near = true; } });"
        "  if (!near) { pick = x; } });"
        "var a = s.nodes.get(pick.n1), b = s.nodes.get(pick.n2), len = Math.hypot(b.x - a.x, b.y - a.y);"
        "m.map.setView(L.latLng((a.y + b.y) / 2, (a.x + b.x) / 2), Math.log2(150 / len), {animate: false});"
        "return pick.number;")
    time.sleep(0.3)
    a, b = c.d.execute_script(
        "var s = window.netdeskMap.state, x = s.sections.get(arguments[0]), a = s.nodes.get(x.n1), b = s.nodes.get(x.n2);"
        "return [[a.x, a.y], [b.x, b.y]];", number)
    click_map(c, (a[0] + b[0]) / 2, (a[1] + b[1]) / 2)
    c.wait(lambda d: "Участок %d" % number in (d.find_element(By.CSS_SELECTOR, ".leaflet-popup-content").text
                                               if d.find_elements(By.CSS_SELECTOR, ".leaflet-popup-content") else ""))
    expect("Расход" in c.text(".leaflet-popup-content"), "the section's values: " + c.text(".leaflet-popup-content"))
    c.d.save_screenshot(str(out / "map-town.png"))
    c.d.execute_script("window.netdeskMap.map.closePopup();")
    # The section's first node moved beside the section's middle, where
    # nothing is drawn (no other line or node is near it), through the editor.
    c.wait(lambda d: d.execute_script("return window.netdeskEdit && window.netdeskEdit.ready"))
    node = c.d.execute_script("return window.netdeskMap.state.sections.get(arguments[0]).n1", number)
    dx, dy = b[0] - a[0], b[1] - a[1]
    to = (round((a[0] + b[0]) / 2 - 0.12 * dy), round((a[1] + b[1]) / 2 + 0.12 * dx))
    expect(canvas_pixel(c, *to)[3] == 0, "nothing drawn beside the section's middle before the move")
    steps = c.d.execute_script(
        "var e = window.netdeskEdit, n = window.netdeskMap.state.nodes.get(arguments[0]), before = e.steps || 0;"
        "e.edit('move', {number: n.number, version: n.version, x: arguments[1], y: arguments[2], relength: []}, '');"
        "return before;", node, to[0], to[1])
    ms = edited(c, steps)
    expect(ms <= 1000, "the move answered and drawn in %.0f ms" % ms)
    moved = c.server.record("nodes", node)
    expect(moved["x"] == str(to[0]) and moved["y"] == str(to[1]), "node %d stored at %s: %s" % (node, to, moved))
    pixel = canvas_pixel(c, *to)
    expect(pixel[3] > 0, "the moved node is drawn at its new place: %s" % pixel)
    say("  map of %d nodes interactive in %.2f s (ready %.0f ms); a move answered and drawn in %.0f ms" % (
        stats["nodes"], seconds, stats["readyMs"], ms))


def results_screens(c, out):
    """Sort the sections by velocity from the column's header, filter them,
    and follow a row to the map centred on it and to its record."""
    c.open("/results/sections")
    c.click("th[data-column=velocity_m_s] a")
    c.click("th[data-column=velocity_m_s] a")  # a second click: the fastest first
    expect(c.el("th[data-column=velocity_m_s]").get_attribute("aria-sort") == "descending", "sorted by velocity, descending")
    column = [th.get_attribute("data-column") for th in c.els("#results thead th")].index("velocity_m_s")
    def velocities():
        return [float(r.find_elements(By.CSS_SELECTOR, "td")[column].text) for r in c.els("#results tbody tr")]
    shown = velocities()
    expect(len(shown) > 1 and shown == sorted(shown, reverse=True), "velocities descending: %s" % shown[:5])
    limit = shown[len(shown) // 2]
    c.type("#f-velocity", ("%.3f" % limit).replace(".", ","))  # as a Russian user types it
    c.click("#apply")
    kept = velocities()
    expect(kept and all(v > limit - 0.0005 for v in kept), "only faster sections kept: %s > %s" % (kept[:5], limit))
    expect(kept == sorted(kept, reverse=True), "the filter keeps the order")
    c.d.save_screenshot(str(out / "results-sections.png"))
    first = c.el("#results tbody tr").get_attribute("data-number")
    c.click("#results tbody tr a.map-link")
    c.wait(lambda d: d.execute_script("return window.netdeskMap && window.netdeskMap.ready"), 90)
    c.wait(lambda d: d.execute_script("return window.netdeskMap.found"))
    found = c.d.execute_script("return window.netdeskMap.found")
    expect(found["kind"] == "section" and str(found["number"]) == first, "the map is centred on section %s: %s" % (first, found))
    c.open("/results/sections?number=" + first)
    c.click("#results tbody tr a.record-link")
    expect(c.el("input[name=original]").get_attribute("value") == first, "the row's link opens record " + first)
    c.open("/results/nodes?sort=pressure_kpa")
    pressures = [float(r.find_elements(By.CSS_SELECTOR, "td")[5].text) for r in c.els("#results tbody tr")]
    expect(pressures == sorted(pressures), "node pressures ascending: %s" % pressures[:5])


def results_download(c, scratch):
    """The shown selection downloads as a workbook from its link: the file the
    browser saves is an xlsx whose one sheet has the selection's rows, every
    page of them, under the header row."""
    folder = scratch / "downloads"
    folder.mkdir(exist_ok=True)
    c.d.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": str(folder)})
    c.open("/results/sections?sort=flow_m3_h&desc=1&size=20")
    total = int(re.search(r"строк (\d+)", c.text("#page-info")).group(1))
    expect(total > 20, "the selection spans pages: %d rows" % total)
    c.press("#download-xlsx")
    book = folder / "section_results.xlsx"
    # A build without the workbook writer (the Windows one) answers with its
    # refusal instead, which names what it lacks and the CSV to take instead.
    refused = "без библиотек zlib и minizip"
    c.wait(lambda d: (book.exists() and not list(folder.glob("*.crdownload"))) or refused in d.page_source)
    if not book.exists():
        text = c.d.find_element(By.TAG_NAME, "body").text
        expect("--csv-excel" in text or "CSV" in text, "the refusal says what to take instead: " + text[:300])
        said = [line for line in text.splitlines() if "minizip" in line]
        say("  workbooks refused by this build: " + (said[0][:160] if said else text[:160]))
        return
    with zipfile.ZipFile(book) as z:
        names = z.namelist()
        expect("xl/worksheets/sheet1.xml" in names and "xl/worksheets/sheet2.xml" not in names, "one sheet: %s" % names)
        expect(b"section_results" in z.read("xl/workbook.xml"), "the sheet is named section_results")
        rows = z.read("xl/worksheets/sheet1.xml").count(b"<row ")
    expect(rows == total + 1, "the header and %d rows, every page: %d rows" % (total, rows))
    say("  the selection's workbook: %d rows, %d bytes" % (total, book.stat().st_size))


def map_colours(c):
    """One ramp with one meaning: red the lowest, blue the highest, for node
    pressures and section flows alike, and the legend shows that ramp."""
    wait_for_map(c)
    bars = c.d.execute_script(
        "return Array.from(document.querySelectorAll('#legend .legend-bar')).map(function (b) { return b.style.backgroundImage; });")
    expect(len(bars) == 2, "a bar for the pressures and one for the sections: %s" % bars)
    expect(bars[0] == bars[1], "the sections' legend shows the ramp the sections are drawn in: %s" % bars)
    stops = re.findall(r"rgb\([^)]*\)", bars[1])
    expect(len(stops) >= 5, "the legend shows the whole ramp, not two colours: %s" % bars[1])
    low_end, high_end = (re.sub(r"\s", "", stops[0]), re.sub(r"\s", "", stops[-1]))
    extremes = c.d.execute_async_script(
        "var done = arguments[0]; fetch('/api/network').then(function (r) { return r.json(); }).then(function (d) {"
        " var n = d.results.nodes.slice().sort(function (a, b) { return a[1] - b[1]; });"
        " var s = d.results.sections.filter(function (x) { return isFinite(x[1]); })"
        "   .sort(function (a, b) { return Math.abs(a[1]) - Math.abs(b[1]); });"
        " var m = window.netdeskMap;"
        " done([m.colourOf('node', n[0][0]), m.colourOf('node', n[n.length - 1][0]),"
        "       m.colourOf('section', s[0][0]), m.colourOf('section', s[s.length - 1][0])]); });")
    got = [re.sub(r"\s", "", x or "") for x in extremes]
    expect(got[0] == low_end and got[2] == low_end, "the lowest pressure and the smallest flow are the ramp's low end: %s" % got)
    expect(got[1] == high_end and got[3] == high_end, "the highest pressure and the largest flow are its high end: %s" % got)


def outages(c, out):
    """The outage study from its screen: run behind the page's token, worst
    first; the first row's section opens the map on that outage, and the
    map's outage layer opens from the screen's link."""
    c.open("/outages")
    c.click("#run")
    # the bar while the sweep runs, then the page read again with the table
    expect(c.els("#job-progress") or c.els("#outages"), "the run shows its bar or its outcome")
    if c.els("#job-progress"):
        say("  the study's bar shown, the page read again by its script when it ended")
    c.wait(lambda d: d.find_elements(By.CSS_SELECTOR, "#outages tbody tr"))
    expect("рассчитаны и записаны" in c.text("#message"), "the page says the study was stored: " + c.text("#message"))
    first = c.el("#outages tbody tr").get_attribute("data-section")
    c.d.save_screenshot(str(out / "outages.png"))
    # sorted by the nodes cut off, most first, from the column's heading (twice: ascending, then descending)
    c.click('#outages th a[data-sort="nodes_cut_off"]')
    c.click('#outages th a[data-sort="nodes_cut_off"]')
    expect(c.el("#outages th[aria-sort]").get_attribute("aria-sort") == "descending", "the heading marks the order")
    cut = [int(td.text) for td in c.els("#outages tbody tr td:nth-child(5)")]
    expect(cut == sorted(cut, reverse=True) and len(cut) > 1, "rows by the nodes cut off, most first: %s" % cut[:10])
    c.click("#worst-first")
    c.click("#outages tbody tr a")
    c.wait(lambda d: d.execute_script("return window.netdeskMap && window.netdeskMap.ready"), 90)
    expect("Отключён участок " + first in c.text("#legend"), "the map says which outage it shows: " + c.text("#legend"))
    c.open("/outages")
    c.click("#outage-layer")
    c.wait(lambda d: d.execute_script("return window.netdeskMap && window.netdeskMap.ready"), 90)
    expect(c.el("#quantity").get_attribute("value") == "outage", "the outage layer is the one chosen")
    expect("Последствия отключения" in c.text("#legend"), "the legend names the outage layer: " + c.text("#legend"))
    c.d.save_screenshot(str(out / "outage-layer.png"))


def sizing(c, out):
    """Pipe sizing from its screen: the sections of a district chosen, the
    run with its bar, the report, the write (checked in the database), and
    the undo that brings the old types back."""
    before = {n: c.server.record("sections", n)["pipe_type"] for n in (1, 2, 3)}
    c.open("/sizing")
    Select(c.el("#district")).select_by_value("1")
    c.click("#run")
    expect(c.els("#job-progress") or c.els("#summary") or c.els("#errors"), "the run shows its bar or its outcome")
    if c.els("#job-progress"):
        # only the bar's script reads the page again when the job ends
        say("  the sizing's bar shown, the page read again by its script when it ended")
    c.wait(lambda d: d.find_elements(By.CSS_SELECTOR, "#summary") or d.find_elements(By.CSS_SELECTOR, "#errors"))
    expect(c.els("#summary"), "the sizing found a choice: " + c.text("main"))
    c.d.save_screenshot(str(out / "sizing.png"))
    expect(c.els("#apply"), "the report has changes to write")
    changed = [int(tr.get_attribute("data-section")) for tr in c.els("#changes tbody tr")]
    new_type = c.el("#changes tbody tr td:nth-child(3)").text
    c.click("#apply")
    expect("Записано в базу" in c.text("#message"), "written: " + c.text("#message"))
    written = c.server.record("sections", changed[0])["pipe_type"]
    expect(new_type.startswith("тип " + written + " "), "the database holds the new type: %s, %s" % (written, new_type))
    c.click("#undo")
    expect("отменён" in c.text("#message"), "undone: " + c.text("#message"))
    expect({n: c.server.record("sections", n)["pipe_type"] for n in (1, 2, 3)} == before, "the old types are back")


def scenarios(c, out):
    """A scenario defined on its screen, calculated, compared with the base
    results (the table, then the map's difference layer), then deleted."""
    c.open("/scenarios")
    c.type("#name", "зима")
    c.type("#load", "1,4")
    c.click("#save")
    expect(c.els('#scenarios tr[data-name="зима"]'), "the scenario is listed")
    c.click('#scenarios tr[data-name="зима"] button.calc')
    expect("рассчитан" in c.text("#message"), "calculated: " + c.text("#message"))
    Select(c.el("#compare-b")).select_by_value("зима")
    c.click("#compare")
    rows = c.els("#node-differences tbody tr")
    expect(rows, "the pressure differences are listed")
    diffs = [abs(float(tr.find_elements(By.CSS_SELECTOR, "td")[3].text)) for tr in rows]
    expect(diffs == sorted(diffs, reverse=True), "the largest difference first: %s" % diffs[:5])
    c.d.save_screenshot(str(out / "scenarios-compare.png"))
    c.click("#difference-map")
    c.wait(lambda d: d.execute_script("return window.netdeskMap && window.netdeskMap.ready"), 90)
    c.open("/scenarios")
    c.click('#scenarios tr[data-name="зима"] button.delete')
    expect(not c.els('#scenarios tr[data-name="зима"]'), "the scenario is gone")
    expect("удалены" in c.text("#message"), "deleted: " + c.text("#message"))


def snapshot(c):
    """Every table's export: equal snapshots, equal data."""
    folder = pathlib.Path(tempfile.mkdtemp(prefix="netdesk-snap-"))
    c.server.run("export", str(c.server.db), str(folder))
    text = "".join((folder / f).read_text(encoding="utf-8") for f in sorted(os.listdir(folder)))
    shutil.rmtree(folder)
    return text


def map_point(c, x, y):
    """Selenium's offset of a point of the drawing from the centre of the part of the map in view."""
    return c.d.execute_script(
        "var m = window.netdeskMap.map, p = m.latLngToContainerPoint(L.latLng(arguments[1], arguments[0]));"
        "var r = m.getContainer().getBoundingClientRect();"
        "var top = Math.max(r.top, 0), bottom = Math.min(r.bottom, window.innerHeight);"
        "var left = Math.max(r.left, 0), right = Math.min(r.right, window.innerWidth);"
        "return [Math.round(r.left + p.x - (left + right) / 2), Math.round(r.top + p.y - (top + bottom) / 2)];", x, y)


def click_map(c, x, y):
    dx, dy = map_point(c, x, y)
    ActionChains(c.d).move_to_element_with_offset(c.el("#map"), dx, dy).click().perform()


def key(c, keys, ctrl=False):
    c.d.execute_script("document.activeElement && document.activeElement.blur && document.activeElement.blur();")
    chain = ActionChains(c.d)
    if ctrl:
        chain = chain.key_down(Keys.CONTROL).send_keys(keys).key_up(Keys.CONTROL)
    else:
        chain = chain.send_keys(keys)
    chain.perform()


def edited(c, before):
    """The map's edit answered and was drawn."""
    c.wait(lambda d: d.execute_script("return window.netdeskEdit.steps || 0") > before and
           d.execute_script("return window.netdeskEdit.lastMs") is not None)
    return c.d.execute_script("return window.netdeskEdit.lastMs")


def submit_panel(c, fields=None, pick=None, shot=None):
    c.wait(EC.visibility_of_element_located((By.CSS_SELECTOR, "#edit-submit")))
    for name, value in (fields or {}).items():
        c.type("#e-" + name, str(value))
    for name, value in (pick or {}).items():
        Select(c.el("#e-" + name)).select_by_value(str(value))
    if shot:
        c.d.save_screenshot(str(shot))
    steps = c.d.execute_script("return window.netdeskEdit.steps || 0")
    c.press("#edit-submit")
    return edited(c, steps)


def editor_ready(c):
    wait_for_map(c)
    c.wait(lambda d: d.execute_script("return window.netdeskEdit && window.netdeskEdit.ready"))


def draw_on_map(c, out):
    """A small network drawn from an empty database with the mouse and the
    keys: nodes on the grid, sections with picked pipe types, a split, a move,
    a delete; then every step undone and redone, the database checked after
    each against what it held."""
    s = c.server
    editor_ready(c)
    c.press("#edit-grid")
    states = [snapshot(c)]
    timings = []
    for number, (x, y) in enumerate([(-200, 100), (100, 100), (100, -150)], start=1):
        key(c, "n")
        click_map(c, x, y)
        c.wait(EC.visibility_of_element_located((By.CSS_SELECTOR, "#edit-submit")))
        expect(c.el("#e-number").get_attribute("value") == str(number), "the next free number is proposed")
        timings.append(submit_panel(c))
        node = s.record("nodes", number)
        expect(node and node["x"] == str(x) and node["y"] == str(y), "node %d on the grid at %s: %s" % (number, (x, y), node))
        states.append(snapshot(c))
    for number, (a, b, pipe) in enumerate([((-200, 100), (100, 100), 2), ((100, 100), (100, -150), 1)], start=1):
        key(c, "s")
        click_map(c, *a)
        click_map(c, *b)
        timings.append(submit_panel(c, pick={"pipe_type": pipe}, shot=out / "map-editor.png" if number == 2 else None))
        section = s.record("sections", number)
        expect(section and section["pipe_type"] == str(pipe), "section %d with pipe %d: %s" % (number, pipe, section))
        expect(float(section["length_m"]) == [300.0, 250.0][number - 1], "the drawing's length: %s" % section)
        expect(c.d.execute_script("return window.netdeskEdit.first") is None,
               "the click on the end node ends the section, it does not begin the next one")
        states.append(snapshot(c))
    # Section 1 split at its middle by node 4; section 3 goes on to node 2.
    c.press("#edit-split")
    click_map(c, -50, 100)
    timings.append(submit_panel(c))
    first, rest = s.record("sections", 1), s.record("sections", 3)
    expect(first["node2"] == "4" and rest["node1"] == "4" and rest["node2"] == "2", "split: %s %s" % (first, rest))
    expect(float(first["length_m"]) + float(rest["length_m"]) == 300.0 and rest["pipe_type"] == "2", "lengths divided: %s %s" % (first, rest))
    states.append(snapshot(c))
    # Node 3 dragged 100 to the right; its section's drawn length measured again.
    key(c, Keys.ESCAPE)
    dx, dy = map_point(c, 100, -150)
    ex, ey = map_point(c, 200, -150)
    ActionChains(c.d).move_to_element_with_offset(c.el("#map"), dx, dy).click_and_hold().move_by_offset(
        (ex - dx) // 2, 0).move_by_offset(ex - dx - (ex - dx) // 2, 0).release().perform()
    timings.append(submit_panel(c))
    moved, second = s.record("nodes", 3), s.record("sections", 2)
    expect(moved["x"] == "200" and moved["y"] == "-150", "node 3 moved: %s" % moved)
    expect(second["length_m"] == "269.3", "its section measured again: %s" % second)
    states.append(snapshot(c))
    # Node 4 selected and deleted with its two sections.
    click_map(c, -50, 100)
    c.wait(lambda d: d.execute_script("return window.netdeskEdit.selected && window.netdeskEdit.selected.number") == 4)
    steps = c.d.execute_script("return window.netdeskEdit.steps || 0")
    key(c, Keys.DELETE)
    timings.append(edited(c, steps))
    expect(s.record("nodes", 4) is None and s.record("sections", 1) is None and s.record("sections", 3) is None,
           "node 4 deleted with its sections")
    states.append(snapshot(c))
    # Every step undone with Ctrl+Z, newest first, then redone with Ctrl+Y.
    for i in range(len(states) - 1, 0, -1):
        key(c, "z", ctrl=True)
        c.wait(lambda d: snapshot(c) == states[i - 1], 30)
        editor_ready(c)
    for i in range(1, len(states)):
        key(c, "y", ctrl=True)
        c.wait(lambda d: snapshot(c) == states[i], 30)
        editor_ready(c)
    say("  edits answered and redrawn in %.0f–%.0f ms" % (min(timings), max(timings)))


def help_on_screens(c, out):
    """The help under a screen's title opens and closes, says what the buttons
    do and the fields' limits; the limits also stand beside each field."""
    c.open("/table/pipes?record=1")
    expect(not c.el("#help-text").is_displayed(), "the help starts closed")
    c.press("#help-button")
    c.wait(EC.visibility_of_element_located((By.CSS_SELECTOR, "#help-text")))
    text = c.text("#help-text")
    for words in ("Записать", "Ctrl+Z", "Наружный диаметр, мм", "больше 0 и не больше 9999"):
        expect(words in text, "the record screen's help says " + words)
    expect("не больше 9999" in c.text("#l-outer_mm"), "the limits beside the field: " + c.text("#l-outer_mm"))
    c.d.save_screenshot(str(out / "help.png"))
    c.press("#help-button")
    c.wait(EC.invisibility_of_element_located((By.CSS_SELECTOR, "#help-text")))
    c.open("/map")
    wait_for_map(c)
    c.press("#help-button")
    c.wait(EC.visibility_of_element_located((By.CSS_SELECTOR, "#help-text")))
    expect("красный" in c.text("#help-text"), "the map's help says what its colours mean")


def history_count(c):
    return len(c.server.run("history", str(c.server.db), "--limit", "500").stdout.splitlines())


def undo_on_record_screen(c):
    """Ctrl+Z / Ctrl+Y on a record screen undo and redo the newest step; in a
    field they are the browser's own undo of the typing; a step whose record
    changed since is refused, the record named, nothing changed, on the
    record screen and on the history's."""
    s = c.server
    before = s.record("nodes", 14)["name"]
    c.open("/table/nodes?record=14")
    c.type("#f-name", "до отмены")
    steps = history_count(c)
    field = c.el("#f-name")
    ActionChains(c.d).key_down(Keys.CONTROL).send_keys_to_element(field, "z").key_up(Keys.CONTROL).perform()
    time.sleep(0.5)
    expect(c.d.current_url.endswith("/table/nodes?record=14"), "Ctrl+Z in a field stays on the page: " + c.d.current_url)
    expect(history_count(c) == steps and s.record("nodes", 14)["name"] == before, "Ctrl+Z in a field undid no step")
    c.type("#f-name", "до отмены")
    c.click("#write")
    expect(s.record("nodes", 14)["name"] == "до отмены", "written")
    for keys, name, said in (("z", before, "Отменён шаг"), ("y", "до отмены", "Повторён шаг")):
        c.wait(lambda d: d.execute_script("return document.readyState === 'complete' && window.netdeskRecordKeys === true"))
        old = c.el("html")
        key(c, keys, ctrl=True)
        c.wait(gone(old))
        c.wait(lambda d: said in d.find_element(By.CSS_SELECTOR, "#message").text)
        expect(s.record("nodes", 14)["name"] == name, "after Ctrl+%s the name is %r" % (keys.upper(), name))
        expect(c.el("#f-name").get_attribute("value") == name, "the form shows the record as it is now")
    # A script changes the record around netdesk: the step is no longer undone over it.
    with sqlite3.connect(str(s.db)) as raw:
        raw.execute("UPDATE nodes SET name = 'скрипт' WHERE number = 14")
    raw.close()
    c.wait(lambda d: d.execute_script("return document.readyState === 'complete' && window.netdeskRecordKeys === true"))
    key(c, "z", ctrl=True)
    c.wait(EC.visibility_of_element_located((By.CSS_SELECTOR, "#history-message")))
    said = c.text("#history-message")
    expect("Не отменено" in said and "«Координаты узлов» 14" in said, "the refusal names the record: " + said)
    expect(s.record("nodes", 14)["name"] == "скрипт", "the refused undo changed nothing")
    # The history's screen, whose buttons name the keys, takes them too.
    c.open("/history")
    c.wait(lambda d: d.execute_script("return window.netdeskRecordKeys === true"))
    key(c, "z", ctrl=True)
    c.wait(EC.visibility_of_element_located((By.CSS_SELECTOR, "#history-message")))
    expect("«Координаты узлов» 14" in c.text("#history-message"), "refused on the history's screen too")
    # The refusal's 409 is the console's only entry (read here, so the step's check sees no other).
    errors = c.js_errors()
    expect(all("/api/undo" in e and "409" in e for e in errors), "no other error: %s" % errors)


def screenshots(c, out):
    c.open("/table/sections?record=5")
    c.d.save_screenshot(str(out / "record-screen.png"))


# --------------------------------------------------------------------- main

def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--netdesk", required=True)
    parser.add_argument("--emulator", help="runs the program, e.g. wine for netdesk.exe")
    parser.add_argument("--out", required=True, help="folder for the screenshots")
    parser.add_argument("--generator", help="talvo-gen to make the generated town (default: the one beside netdesk)")
    args = parser.parse_args()
    missing = [p for p in (CHROMIUM, CHROMEDRIVER) if not os.path.exists(p)]
    if webdriver is None:
        missing.append("python3-selenium")
    if missing:
        print("SKIPPED: not installed: " + ", ".join(missing))
        return SKIP
    out = pathlib.Path(args.out)
    out.mkdir(parents=True, exist_ok=True)
    scratch = pathlib.Path(tempfile.mkdtemp(prefix="netdesk-browser-"))
    servers, driver = [], None
    failures = []
    try:
        city_csv = scratch / "city"
        numbers = irregular_network(city_csv)
        program = [args.emulator, args.netdesk] if args.emulator else [args.netdesk]
        sample = Netdesk(program, scratch, "sample", SOURCE / "examples" / "sample" / "csv")
        servers.append(sample)
        city = Netdesk(program, scratch, "city", city_csv)
        servers.append(city)
        empty = Netdesk(program, scratch, "empty", None, puts=[
            ("pipes", "type=1", "name=сталь", "outer_mm=57", "wall_mm=3", "roughness_mm=0.1"),
            ("pipes", "type=2", "name=сталь", "outer_mm=108", "wall_mm=4", "roughness_mm=0.1")])
        servers.append(empty)
        town = generated_town(program, scratch, args.generator)
        servers.append(town)
        driver = browser(scratch / "profile")
        on_sample, on_city, on_empty, on_town = Check(driver, sample), Check(driver, city), Check(driver, empty), Check(driver, town)
        steps = [
            ("menu", lambda: menu(on_sample)),
            ("page through a screen", lambda: paging(on_city)),
            ("search a record", lambda: search(on_sample)),
            ("edit and write", lambda: edit_and_write(on_sample)),
            ("a refused write", lambda: refused_write(on_sample)),
            ("two tabs on one record", lambda: two_tabs(on_sample)),
            ("cancel an edit", lambda: cancel(on_sample)),
            ("delete a free record", lambda: delete_free_record(on_sample)),
            ("delete a record in use", lambda: delete_used_record(on_sample)),
            ("import a CSV with a bad row", lambda: import_bad_row(on_sample, scratch)),
            ("run the calculation", lambda: calculation(on_sample)),
            ("record screen screenshot", lambda: screenshots(on_sample, out)),
            ("help on a record screen and the map", lambda: help_on_screens(on_sample, out)),
            ("Ctrl+Z / Ctrl+Y on a record screen", lambda: undo_on_record_screen(on_sample)),
            ("map of the sample, find a node", lambda: map_sample(on_sample, out)),
            ("run the calculation on the city", lambda: calculation(on_city)),
            ("map of an irregular city", lambda: map_city(on_city, numbers, out)),
            ("results screens: sort, filter, follow a row", lambda: results_screens(on_city, out)),
            ("results screens: the selection downloads as xlsx", lambda: results_download(on_city, scratch)),
            ("map colours: one ramp, one meaning", lambda: map_colours(on_city)),
            ("the outage of each section, on its screen and the map", lambda: outages(on_city, out)),
            ("pipe sizing of a district from its screen", lambda: sizing(on_sample, out)),
            ("pipe sizing on the irregular city", lambda: sizing(on_city, out)),
            ("scenarios: define, calculate, compare, delete", lambda: scenarios(on_sample, out)),
            ("scenarios on the irregular city", lambda: scenarios(on_city, out)),
            ("draw a network on the map, undo and redo it", lambda: draw_on_map(on_empty, out)),
            ("map of a generated 10^4-node town: click and edit", lambda: map_town(on_town, out)),
        ]
        for name, step in steps:
            started = time.time()
            try:
                step()
                errors = on_sample.js_errors()
                expect(not errors, "JavaScript errors: %s" % errors)
                say("ok    %s (%.1f s)" % (name, time.time() - started))
            except Exception as error:  # one step's failure is reported, the rest still run
                failures.append(name)
                say("FAIL  %s after %.1f s: %s" % (name, time.time() - started, error))
                if not isinstance(error, (AssertionError, TimeoutException)):
                    traceback.print_exc()
                try:
                    driver.save_screenshot(str(out / ("failed-" + re.sub(r"\W+", "-", name) + ".png")))
                except Exception:
                    pass
    finally:
        if driver:
            driver.quit()
        for s in servers:
            s.stop()
        shutil.rmtree(scratch, ignore_errors=True)
    say("%d of %d steps failed" % (len(failures), len(steps)) if failures else "all %d steps passed" % len(steps))
    (out / "log.txt").write_text("\n".join(LOG) + "\n", encoding="utf-8")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""The HTML report of `lucompat check --html` in a real browser.

Drives headless Chromium (Debian's chromium and chromium-driver, found on
PATH) through Selenium: for a few sessions it loads the page and checks that
the banner shows the key, that every culprit and every unchecked object links
to a node of the scope tree that exists and is shown, and that "show only
problems" hides every other node; it takes a screenshot of each page into the
output folder. Then it does the same for a generated scope of 10^5
components and prints the time to the first paint.

    html_report_test.py LUCOMPAT SOURCE_DIR OUT_DIR [--objects N]
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.parse

from selenium import webdriver
from selenium.common.exceptions import NoAlertPresentException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

FAILURES = []


def check(condition, message):
    if not condition:
        FAILURES.append(message)
        print("FAIL: " + message)


def browser(profile):
    chromium = shutil.which("chromium")
    driver = shutil.which("chromedriver")
    if not chromium or not driver:
        print("chromium or chromedriver is not on PATH (scripts/deps.sh installs them)")
        sys.exit(1)
    options = webdriver.ChromeOptions()
    options.binary_location = chromium
    for flag in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--user-data-dir=" + profile, "--window-size=1280,1600"]:
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    # The browser names its socket by a path under its temporary folder, and
    # a socket's path has at most 107 bytes: the system's folder, not the
    # test run's (which may lie deep), holds it.
    env = dict(os.environ, TMPDIR="/tmp")
    return webdriver.Chrome(service=Service(executable_path=driver, env=env), options=options)


def lucompat(binary, *args):
    return subprocess.run([binary, *args], capture_output=True, text=True)


def ancestors_or_self(nodes, parent_column, indices):
    out = set()
    for i in indices:
        while i >= 0 and i not in out:
            out.add(i)
            i = nodes[i][parent_column]
    return out


def load(driver, page):
    started = time.monotonic()
    driver.get("file://" + page)
    WebDriverWait(driver, 120).until(lambda d: d.find_element(By.TAG_NAME, "body").get_attribute("data-ready") == "1")
    return time.monotonic() - started


def check_page(driver, name, session, binary, out_dir):
    page = os.path.join(out_dir, "html_report_" + name + ".html")
    made = lucompat(binary, "check", session, "--html", page, "--handoff", "--json")
    check(os.path.exists(page), name + ": no page written: " + made.stderr)
    report = json.loads(made.stdout)
    seconds = load(driver, page)

    fetched = driver.execute_script(
        "return performance.getEntriesByType('resource').map(e => e.name).filter(n => !n.startsWith('data:'));")
    check(not fetched, "%s: the page fetched %s" % (name, fetched))
    key = driver.find_element(By.ID, "key").text
    check(key == (report["key"] or "no key"), "%s: banner shows %r, the key is %r" % (name, key, report["key"]))

    # Each node of the scope as [id, parent].
    nodes = driver.execute_script("""const c = R.scope.columns;
        return R.scope.nodes.map(n => [n[c.indexOf("id")], n[c.indexOf("parent")]]);""")
    # The banner counts with the word for one or many, digits grouped.
    counted = lambda n, one, many: format(n, ",") + " " + (one if n == 1 else many)
    sub = driver.find_element(By.CSS_SELECTOR, "#banner .sub").text
    wanted = counted(len(nodes), "object", "objects") + " in the scope · " + counted(
        len(report["identificators"]), "identificator", "identificators")
    check(sub.endswith(wanted), "%s: the banner says %r, not ... %r" % (name, sub, wanted))
    id_column, parent_column = 0, 1
    # The culprits of the tests that ran, and of those the chain stopped
    # before that would fail too.
    culprits = [i for t in report["explanation"].values() if t["ran"] or t["would_fail"] for i in t["ids"]]
    unchecked = [u["id"] for u in report["unchecked"]]

    # Every culprit and unchecked object is a link that shows its node.
    driver.save_screenshot(os.path.join(out_dir, "html_report_" + name + ".png"))
    for button in driver.find_elements(By.CSS_SELECTOR, "#why button.all, #unchecked button.all"):
        button.click()
    selector = "#why a.node-link, #unchecked a.node-link"
    count = driver.execute_script("return document.querySelectorAll(arguments[0]).length;", selector)
    check(count == len(culprits) + len(unchecked),
          "%s: %d links for %d culprits and %d unchecked objects" % (name, count, len(culprits), len(unchecked)))
    # Each names the node it leads to; on a large page a spread of them is
    # followed, on the others every one.
    wrong = driver.execute_script("""
        const id = R.scope.columns.indexOf("id");
        return [...document.querySelectorAll("#why a.node-link, #unchecked a.node-link")]
            .filter(a => R.scope.nodes[+a.dataset.node][id] !== a.textContent).map(a => a.textContent);""")
    check(not wrong, "%s: links naming another node: %s" % (name, wrong[:10]))
    step = max(1, count // 40)
    for k in list(range(0, count, step)) + ([count - 1] if count else []):
        link = driver.execute_script("return document.querySelectorAll(arguments[0])[arguments[1]];", selector, k)
        text, node = link.text, link.get_attribute("data-node")
        driver.execute_script("arguments[0].click();", link)
        rows = driver.find_elements(By.ID, "n-" + node)
        check(len(rows) == 1, "%s: the link of %s leads to no node n-%s" % (name, text, node))
        if rows:
            shown = rows[0].find_element(By.CSS_SELECTOR, ".id")
            check(rows[0].is_displayed() and shown.text == text and "hit" in rows[0].get_attribute("class"),
                  "%s: node n-%s is not %s shown and marked" % (name, node, text))

    # "show only problems" keeps the problems and the nodes above them only.
    named = set(culprits) | set(unchecked)
    problems = [i for i, n in enumerate(nodes) if n[id_column] in named]
    keep = ancestors_or_self(nodes, parent_column, problems)
    rows = """return [...document.querySelectorAll('#tree .row')]
                  .filter(r => r.getClientRects().length > 0).map(r => +r.dataset.node);"""
    before = set(driver.execute_script(rows))
    driver.find_element(By.ID, "problems").click()
    shown = set(driver.execute_script(rows))
    check(shown <= keep, "%s: show only problems still shows %s" % (name, sorted(shown - keep)[:10]))
    if before - keep:
        check(not (shown & (before - keep)), "%s: other nodes stay shown" % name)
    if problems:
        check(bool(shown), "%s: show only problems shows nothing" % name)
    driver.execute_script("document.getElementById('search').scrollIntoView();")
    driver.save_screenshot(os.path.join(out_dir, "html_report_" + name + "_problems.png"))
    driver.find_element(By.ID, "problems").click()

    # Breadcrumbs: selecting a node shows the way down to it from its root.
    if problems:
        target = problems[-1]
        driver.execute_script("reveal(arguments[0]);", target)
        crumbs = [a.text for a in driver.find_elements(By.CSS_SELECTOR, "#crumbs a.crumb")]
        way = []
        i = target
        while i >= 0:
            way.insert(0, nodes[i][id_column])
            i = nodes[i][parent_column]
        check(crumbs == way, "%s: breadcrumbs %s, the way down is %s" % (name, crumbs, way))
        # "next problem" walks first the objects that fail a test (culprits,
        # and objects never checked that a test would refuse), then those
        # only never checked, each in the tree's order, saying "problem k
        # of n".
        failing = set(culprits) | {u["id"] for u in report["unchecked"] if u["would_fail"]}
        order = sorted(problems, key=lambda i: (nodes[i][id_column] not in failing, i))
        driver.execute_script("nextProblem = 0;")
        steps = order[:3] + ([order[-1]] if len(order) > 3 else [])
        for k, expected in enumerate(steps):
            if k == 3:
                driver.execute_script("nextProblem = arguments[0];", len(order) - 1)
            driver.find_element(By.ID, "next-problem").click()
            hit = driver.find_elements(By.CSS_SELECTOR, "#tree .row.hit")
            check(len(hit) == 1 and hit[0].get_attribute("data-node") == str(expected),
                  "%s: next problem shows %s, not node %d" % (name, [h.get_attribute("data-node") for h in hit], expected))
            number = order.index(expected) + 1
            said = driver.find_element(By.ID, "problem-step").text
            check(said == "problem %s of %s" % (format(number, ","), format(len(order), ",")),
                  "%s: the step says %r at problem %d of %d" % (name, said, number, len(order)))
    return seconds, report


def check_details(driver, binary, source, out_dir):
    """What a few pages say beyond their links: tests that would also fail,
    the amber banner, the problems counted on a closed node and a second use
    of a shared node."""
    bike = os.path.join(out_dir, "html_report_bike.json")
    with open(bike, "w") as f:
        json.dump({"format": "lucompat-session/1", "objects": {
            "Bike": {"kind": "reference", "children": ["FrontI", "RearI"]},
            "FrontI": {"kind": "instance", "of": "Chain"}, "Chain": {"kind": "reference", "bsf": False},
            "RearI": {"kind": "instance", "of": "RearAsm"}, "RearAsm": {"kind": "reference", "children": ["BrakeI"]},
            "BrakeI": {"kind": "instance", "of": "Brake"}, "Brake": {"kind": "reference", "status": "modified"}},
            "editor": {"roots": ["Bike"]}}, f)
    page = os.path.join(out_dir, "html_report_bike.html")
    lucompat(binary, "check", bike, "--html", page)
    load(driver, page)
    state = driver.find_element(By.CSS_SELECTOR, "#test-NOTBSFObjFound").text
    check("would also fail" in state and "Chain" in state, "bike: the best-so-far test says %r" % state)
    check("Bike > FrontI >" in state, "bike: the culprit comes without its path: %r" % state)
    # Chain carries a "would fail" badge, and the closed rear assembly counts
    # the problem below it.
    driver.execute_script("reveal(byId.get('Chain'));")
    badges = [b.text for b in driver.find_elements(By.CSS_SELECTOR, "#n-%d .b-would" % driver.execute_script("return byId.get('Chain');"))]
    check(badges == ["would fail NOTBSFObjFound"], "bike: Chain's badges %s" % badges)
    driver.find_element(By.ID, "problems").click()
    shown = driver.execute_script("""return [...document.querySelectorAll('#tree .row')]
        .filter(r => r.getClientRects().length > 0).map(r => r.querySelector('.id').textContent);""")
    check("Chain" in shown and "Brake" in shown, "bike: show only problems shows %s" % shown)
    driver.find_element(By.ID, "problems").click()
    rear = driver.execute_script("return byId.get('RearAsm');")
    driver.execute_script("openTo(arguments[0]); const r = rowOf.get(arguments[0]);"
                          "if (r.kidsBox && !r.kidsBox.hidden) toggle(arguments[0]);", rear)
    count = driver.find_element(By.CSS_SELECTOR, "#n-%d .b-below" % rear)
    check(count.is_displayed() and count.text == "1 problem below", "bike: RearAsm closed shows %r" % count.text)
    driver.execute_script("toggle(arguments[0]);", rear)
    check(not count.is_displayed(), "bike: the count stays on the open RearAsm")
    driver.save_screenshot(os.path.join(out_dir, "html_report_bike.png"))

    # An allowed export over an unsaved object never checked is amber.
    page = os.path.join(out_dir, "html_report_cycle.html")
    load(driver, page)
    banner = driver.find_element(By.ID, "banner")
    check(banner.get_attribute("class") == "warned", "cycle: banner class %r" % banner.get_attribute("class"))
    check(driver.find_element(By.ID, "banner-but").text == "but 1 object never checked has unsaved changes: Frame",
          "cycle: banner says %r" % banner.text)

    # The shared wheel's second use says where it is expanded.
    page = os.path.join(out_dir, "html_report_exportable.html")
    lucompat(binary, "check", os.path.join(source, "examples/exportable.json"), "--html", page)
    load(driver, page)
    wheel2 = driver.execute_script("return byId.get('Wheel2');")
    driver.execute_script("openTo(arguments[0]); open(arguments[0]);", wheel2)
    link = driver.find_elements(By.CSS_SELECTOR, "#n-%d ~ .kids a.shared-link" % wheel2)
    check(len(link) == 1 and link[0].text == "Bike > Wheel1 > Wheel",
          "exportable: Wheel2's second use says %s" % [l.text for l in link])
    if link:
        link[0].click()
        hit = driver.find_elements(By.CSS_SELECTOR, "#tree .row.hit .id")
        check([h.text for h in hit] == ["Wheel"], "exportable: the second use leads to %s" % [h.text for h in hit])
    # The trace is in the page only when asked for.
    check(driver.execute_script("return R.trace === undefined;"), "exportable: a trace without --trace")
    traced = os.path.join(out_dir, "html_report_traced.html")
    lucompat(binary, "check", os.path.join(source, "examples/exportable.json"), "--html", traced, "--trace")
    load(driver, traced)
    check(driver.execute_script("return R.trace.length > 0;"), "exportable: no trace with --trace")


def check_suite_failures(driver, binary, source, out_dir):
    """The suite's page shows only the failures when asked, and each file's
    culprits once, in their own column."""
    suite = os.path.join(out_dir, "html_report_failing_suite.html")
    made = lucompat(binary, "check", os.path.join(source, "tests/tool/suite"), "--html", suite, "-q")
    check(made.returncode == 1, "failing suite: status %d: %s" % (made.returncode, made.stderr))
    load_plain(driver, suite)
    visible = lambda: [r for r in driver.find_elements(By.CSS_SELECTOR, "#cases tr.case") if r.is_displayed()]
    results = lambda rows: [r.find_elements(By.TAG_NAME, "td")[0].text for r in rows]
    check(results(visible()) == ["PASS", "FAIL", "FAIL", "FAIL", "PASS"], "failing suite: rows %s" % results(visible()))
    driver.find_element(By.ID, "failures-only").click()
    check(results(visible()) == ["FAIL", "FAIL", "FAIL"], "failing suite: only failures shows %s" % results(visible()))
    driver.save_screenshot(os.path.join(out_dir, "html_report_failing_suite.png"))
    driver.find_element(By.ID, "failures-only").click()
    check(len(visible()) == 5, "failing suite: all rows again shows %d" % len(visible()))
    for row in visible():
        cells = [c.text for c in row.find_elements(By.TAG_NAME, "td")]
        verdict, culprits = cells[2], cells[4]
        if culprits:
            check(culprits not in verdict, "failing suite: %s names its culprits twice: %r" % (cells[1], verdict))
    unexpected = visible()[2].find_elements(By.TAG_NAME, "td")
    check(unexpected[4].text == "R (not the best-so-far minor version)",
          "failing suite: culprits column %r" % unexpected[4].text)
    check(unexpected[2].text == 'refused (ErrorMsg.NOTBSFObjFound); expected key "No_Err"; got key '
          '"ErrorMsg.NOTBSFObjFound"', "failing suite: verdict column %r" % unexpected[2].text)


def check_suite_page(driver, binary, source, out_dir):
    """The suite's page lists every file and opens each file's own page."""
    suite = os.path.join(out_dir, "html_report_suite.html")
    made = lucompat(binary, "check", os.path.join(source, "examples"), "--html", suite, "-q")
    check(made.returncode == 0, "suite: status %d: %s" % (made.returncode, made.stderr))
    load_plain(driver, suite)
    rows = driver.find_elements(By.CSS_SELECTOR, "#cases tr.case")
    examples = sorted(f for f in os.listdir(os.path.join(source, "examples")) if f.endswith(".json"))
    check(len(rows) == len(examples), "suite: %d rows for %d files" % (len(rows), len(examples)))
    links = [(r.find_element(By.CSS_SELECTOR, "a").get_attribute("href"), r.find_element(By.CSS_SELECTOR, "a").text)
             for r in rows]
    for (href, text), example in zip(links, examples):
        check(text.endswith("/" + example), "suite: row %r for %s" % (text, example))
    driver.save_screenshot(os.path.join(out_dir, "html_report_suite.png"))
    for href, text in links:
        driver.get(href)
        WebDriverWait(driver, 60).until(lambda d: d.find_element(By.TAG_NAME, "body").get_attribute("data-ready") == "1")
        with open(text) as f:
            expected = json.load(f)["expect"]["key"]
        key = driver.find_element(By.ID, "key").text
        check(key == (expected or "no key"), "suite: the page of %s shows %r" % (text, key))


def check_hostile_links(driver, binary, source, out_dir):
    """Names that would break a link: each opens its own page, none runs."""
    folder = os.path.join(out_dir, "html_report_hostile_links")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    names = {"has#hash.json": "need_save.json", "q?mark.json": "exportable.json", "pct%41.json": "must_open.json"}
    for name, example in names.items():
        shutil.copy(os.path.join(source, "examples", example), os.path.join(folder, name))
    page = "javascript:alert(1).html"
    made = subprocess.run([binary, "check", ".", "--html", page, "-q"], capture_output=True, text=True, cwd=folder)
    check(made.returncode == 0, "hostile links: status %d: %s" % (made.returncode, made.stderr))
    driver.get("file://" + urllib.parse.quote(os.path.join(folder, page)))
    WebDriverWait(driver, 60).until(lambda d: d.find_element(By.ID, "cases"))
    count = len(driver.find_elements(By.CSS_SELECTOR, "#cases tr.case a"))
    check(count == len(names), "hostile links: %d links for %d files" % (count, len(names)))
    for k in range(count):
        link = driver.find_elements(By.CSS_SELECTOR, "#cases tr.case a")[k]
        text, href = link.text, link.get_dom_attribute("href")
        check(href.startswith("./javascript%3Aalert%281%29.html.files/"), "hostile links: href %r" % href)
        link.click()
        try:
            alert = driver.switch_to.alert
            check(False, "hostile links: %s ran a script: %r" % (text, alert.text))
            alert.dismiss()
        except NoAlertPresentException:
            pass
        WebDriverWait(driver, 60).until(lambda d: d.find_element(By.TAG_NAME, "body").get_attribute("data-ready") == "1")
        with open(os.path.join(source, "examples", names[os.path.basename(text)])) as f:
            expected = json.load(f)["expect"]["key"]
        key = driver.find_element(By.ID, "key").text
        check(key == (expected or "no key"), "hostile links: the page of %s shows %r" % (text, key))
        driver.back()
        WebDriverWait(driver, 60).until(lambda d: d.find_element(By.ID, "cases"))


def load_plain(driver, page):
    driver.get("file://" + page)
    WebDriverWait(driver, 60).until(lambda d: d.find_element(By.ID, "cases"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("lucompat")
    parser.add_argument("source")
    parser.add_argument("out")
    parser.add_argument("--objects", type=int, default=100000)
    args = parser.parse_args()
    args.out = os.path.abspath(args.out)
    os.makedirs(args.out, exist_ok=True)
    listing_fails = os.path.join(args.out, "html_report_listing_fails.json")
    with open(listing_fails, "w") as f:
        json.dump({"format": "lucompat-session/1", "objects": {
            "R": {"kind": "reference", "children": ["I1", "I2"], "fail": ["ListChildren"]},
            "I1": {"kind": "instance", "of": "A"}, "A": {"kind": "reference", "status": "modified"},
            "I2": {"kind": "instance", "of": "B"}, "B": {"kind": "reference"},
            "S": {"kind": "reference", "children": ["J"]}, "J": {"kind": "instance", "of": "C"},
            "C": {"kind": "reference", "workspace": "W1"}},
            "editor": {"roots": ["R", "S"]}}, f)
    # Ids that hide or reorder text, or break XML, are shown escaped.
    hostile = ["A\ufffe", "B\uffff", "C\u009b31m", "D\u202e", "E\"F", "G</script>&"]
    hostile_ids = os.path.join(args.out, "html_report_hostile_ids.json")
    objects = {"R": {"kind": "reference", "status": "modified", "children": ["I%d" % i for i in range(len(hostile))]}}
    for i, h in enumerate(hostile):
        objects["I%d" % i] = {"kind": "instance", "of": h}
        objects[h] = {"kind": "reference"}
    with open(hostile_ids, "w") as f:
        json.dump({"format": "lucompat-session/1", "objects": objects, "editor": {"roots": ["R"]}}, f)
    sessions = [("need_save", os.path.join(args.source, "examples/need_save.json")),
                ("must_open", os.path.join(args.source, "examples/must_open.json")),
                ("cycle", os.path.join(args.source, "examples/cycle.json")),
                ("ids_documents", os.path.join(args.source, "examples/ids_documents.json")),
                ("hostile_ids", hostile_ids),
                ("listing_fails", listing_fails)]
    with tempfile.TemporaryDirectory() as profile:
        driver = browser(profile)
        try:
            for name, session in sessions:
                check_page(driver, name, session, args.lucompat, args.out)
                if name != "hostile_ids":
                    continue
                text = driver.execute_script("return document.body.innerText;")
                for raw in ("\ufffe", "\uffff", "\u009b", "\u202e"):
                    check(raw not in text, "hostile_ids: %r shown raw" % raw)
                for escaped in ("A\\u{FFFE}", "B\\u{FFFF}", "C\\u{9B}31m", "D\\u{202E}", 'E"F', "G</script>&"):
                    check(escaped in text, "hostile_ids: %r not shown" % escaped)
            # The graph is embedded for a small scope when Graphviz is there.
            if shutil.which("dot"):
                check(bool(driver.execute_script("return R.svg !== null && document.querySelector('#graph img') !== null;")),
                      "listing_fails: no graph in the page")
            check_details(driver, args.lucompat, args.source, args.out)
            check_suite_page(driver, args.lucompat, args.source, args.out)
            check_suite_failures(driver, args.lucompat, args.source, args.out)
            check_hostile_links(driver, args.lucompat, args.source, args.out)
            if args.objects:
                big = os.path.join(args.out, "html_report_large.json")
                made = lucompat(args.lucompat, "generate", "--objects", str(args.objects), "--unsaved", "0.001",
                                "--workspace", "0.001", "-o", big)
                check(made.returncode == 0, "generate failed: " + made.stderr)
                # Two listings fail, so that objects go unchecked too.
                with open(big) as f:
                    generated = json.load(f)
                references = [k for k, o in generated["objects"].items() if o["kind"] == "reference"]
                for reference in (references[7], references[len(references) // 2]):
                    generated["objects"][reference]["fail"] = ["ListChildren"]
                with open(big, "w") as f:
                    json.dump(generated, f)
                seconds, report = check_page(driver, "large", big, args.lucompat, args.out)
                # The first frame with the banner, the culprits and the tree
                # drawn, from the start of the navigation.
                painted = driver.execute_script(
                    "return performance.getEntriesByName('lucompat-painted')[0].startTime;")
                rows = len(driver.find_elements(By.CSS_SELECTOR, "#tree .row"))
                size = os.path.getsize(os.path.join(args.out, "html_report_large.html"))
                print("large: %d objects in the scope, %d unchecked, page of %.1f MB, first paint of the report after "
                      "%d ms, every section drawn after %.2f s, %d tree rows made"
                      % (driver.execute_script("return R.scope.nodes.length;"), len(report["unchecked"]),
                         size / 1e6, round(painted), seconds, rows))
        finally:
            driver.quit()
    if FAILURES:
        print("%d failures" % len(FAILURES))
        return 1
    print("all pages fine")
    return 0


if __name__ == "__main__":
    sys.exit(main())

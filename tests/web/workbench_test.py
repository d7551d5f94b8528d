#!/usr/bin/python3
"""The page's workbench in headless Chromium: the S-records and the binary image against
srec_cat reading the same HEX file; the symbols and the memory map against sources whose
values follow from the opcode maps, the hex dump against srec_cat and the memory map's picture
against the run's regions; links that carry a source, byte for byte, and links refused (too
long, or inflating past the page's bound); Save and Save As through the File System Access
API; korva-import in the page against the korva-import command, offered and never done
unasked.

    workbench_test.py --site SITE --korva KORVA --import KORVA_IMPORT [--cases DIR]
                      [--examples DIR] [--fixtures DIR] [--skipped FILE]

Exits 77 (skipped) when Chromium, ChromeDriver, Selenium or srec_cat is missing.
"""
import argparse
import base64
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import web_test  # noqa: E402  (exits 77 without Selenium)
from web_test import Page, check, compare_with_native, wait_for  # noqa: E402

from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(HERE))


def srec(*arguments):
    """srec_cat's hex dump of what it reads with these arguments (empty for a file without
    data, which srec_cat refuses in Intel HEX and warns of in S-records), or None when it
    refuses the file."""
    done = subprocess.run(["srec_cat", *arguments, "-o", "-", "-hex-dump"],
                          capture_output=True, timeout=60)
    if b"contains no data" in done.stderr:
        return b""
    return done.stdout if done.returncode == 0 else None


def srec_range(path):
    """The lowest and the highest address srec_info finds in an Intel HEX file."""
    done = subprocess.run(["srec_info", path, "-intel"], capture_output=True, text=True,
                          timeout=60, check=True)
    addresses = [int(a, 16) for a in re.findall(r"([0-9A-F]{4,}) - ([0-9A-F]{4,})",
                                                  done.stdout) for a in a]
    return min(addresses), max(addresses)


def srec_bytes(path, fmt):
    """{address: byte} of what srec_cat reads from the file."""
    done = subprocess.run(["srec_cat", path, fmt, "-o", "-", "-ascii-hex"],
                          capture_output=True, text=True, timeout=60)
    placed = {}
    if "contains no data" in done.stderr:
        return placed
    done.check_returncode()
    address = 0
    for token in re.findall(r"\$A([0-9A-F]+),|([0-9A-F]{2})(?=[ \n\x03])", done.stdout):
        if token[0]:
            address = int(token[0], 16)
        else:
            placed[address] = int(token[1], 16)
            address += 1
    return placed


def sources_to_assemble(options):
    """(what, path, argument, arguments) for every example and end-to-end case with a source."""
    for example in sorted(os.listdir(options.examples)):
        if example.endswith(".asm"):
            yield example, os.path.join(options.examples, example), example, [example]
    for case in sorted(os.listdir(options.cases)):
        folder = os.path.join(options.cases, case)
        arguments_file = os.path.join(folder, "args")
        arguments = (open(arguments_file).read().rstrip("\n").split("\n")
                     if os.path.exists(arguments_file) else ["source"])
        if not arguments or not arguments[0] or any(a.upper() == "/CON" for a in arguments):
            continue
        source = arguments[0] if "." in arguments[0] else arguments[0] + ".asm"
        if os.path.isfile(os.path.join(folder, source)):
            yield "case " + case, os.path.join(folder, source), arguments[0], arguments


# Sources written for these checks: (what, source, /H offset or None).
MADE_SOURCES = [
    ("code across FFFF", b"\tORG\t$FFFC\n\tDB\t1,2,3,4,5,6\n\tDW\t$0708\n", None),
    ("gaps between origins", b"\tORG\t$1000\n\tDB\t$11\n\tORG\t$1010\n\tDB\t$22,$33\n"
                             b"\tORG\t$0FFE\n\tNOP\n", None),
    ("an offset that wraps", b"\tORG\t$F000\n\tDB\t1,2\n\tORG\t$0010\n\tDB\t3\n", "2000"),
    ("a DS between bytes", b"\tORG\t$0100\n\tDB\t$AA\n\tDS\t4\n\tDB\t$BB\n", None),
]


def check_code_downloads(page, options, korva, work):
    """#download-s19 and #download-bin against srec_cat reading the HEX file."""
    folder = os.path.join(work, "code")
    os.mkdir(folder)
    sources = list(sources_to_assemble(options))
    for what, source, offset in MADE_SOURCES:
        made = os.path.join(folder, what.replace(" ", "_") + ".asm")
        with open(made, "wb") as f:
            f.write(source)
        sources.append((what, made, os.path.basename(made),
                        [os.path.basename(made)] + (["/H" + offset] if offset else [])))
    for what, path, argument, arguments in sources:
        status, _, hex_name = compare_with_native(page, korva, what, path, argument, arguments,
                                                  work)
        hexfile, _ = page.download("download-hex")
        s19, s19_name = page.download("download-s19")
        binary, bin_name = page.download("download-bin")
        if status != 0:
            check(s19 is None and binary is None,
                  "%s: no S-records and no binary image without a HEX file" % what)
            continue
        stem = hex_name[:-len(".hex")]  # with the folder of the source argument, if any
        hex_path = os.path.join(folder, os.path.basename(hex_name))
        with open(hex_path, "wb") as f:
            f.write(hexfile)
        check(s19_name == stem + ".s19", "%s: the S-records are named %s" % (what, s19_name))
        if s19 is None:
            check(False, "%s: S-records are offered" % what)
            continue
        s19_path = os.path.join(folder, os.path.basename(stem) + ".s19")
        with open(s19_path, "wb") as f:
            f.write(s19)
        expected = srec(hex_path, "-intel")
        check(expected is not None and srec(s19_path, "-motorola") == expected,
              "%s: srec_cat reads the S-records as the HEX file's bytes and addresses" % what)
        lines = s19.decode("ascii").split("\r\n")
        data = [line for line in lines if line.startswith("S1")]
        header = bytes.fromhex(lines[0][8:-2]) if lines[0].startswith("S0") else b""
        check(header == s19_name.encode() and lines[-2].startswith("S9") and
              lines[-3].startswith("S5") and int(lines[-3][4:8], 16) == len(data) and
              lines[-1] == "" and len(data) + 4 == len(lines),
              "%s: an S0 header naming the file, S1 records, an S5 count and an S9 end: %r"
              % (what, lines[:1] + lines[-3:]))
        # The binary image: srec_cat fills the gaps of the HEX file's range with FF.
        if expected == b"":
            check(binary is None, "%s: no binary image of no bytes" % what)
            continue
        low, high = srec_range(hex_path)
        done = subprocess.run(["srec_cat", hex_path, "-intel", "-fill", "0xFF", "0x%X" % low,
                               "0x%X" % (high + 1), "-offset", "-0x%X" % low, "-o", "-",
                               "-binary"], capture_output=True, timeout=60, check=True)
        check(binary == done.stdout,
              "%s: the binary image is srec_cat's, from %04X to %04X with FF in the gaps"
              % (what, low, high))
        check(bin_name == "%s-%04X.bin" % (stem, low) and
              page.element("download-bin").get_attribute("data-start") == "%04X" % low and
              ("$%04X" % low) in page.element("download-bin").text,
              "%s: the binary image's start address is shown and in its name (%s)"
              % (what, bin_name))


# A source whose symbols, regions and bytes follow from the MC68HC11 opcode map: LDAA
# immediate 86 ii, BRA 20 rr, NOP 01, DB and DW as written.
REPORT_SOURCE = (b"; symbols and regions\n"
                 b"\tNOP\n"
                 b"\tORG\t$C000\n"
                 b"START\tLDAA\t#1\n"
                 b"BUF\tDS\t3\n"
                 b"LOOP\tBRA\tLOOP\n"
                 b"COUNT\tEQU\t5\n"
                 b"\tORG\t$D000\n"
                 b"TABLE\tDB\t1,COUNT\n"
                 b"\tDW\tSTART\n")
REPORT_SYMBOLS = [("BUF", "C002", 5), ("COUNT", "0005", 7), ("LOOP", "C005", 6),
                  ("START", "C000", 4), ("TABLE", "D000", 9)]
# (kind, line, address, bytes placed, bytes reserved) of each region; the NOP before any ORG
# is at 0000.
REPORT_REGIONS = [("START", "2", "0000", "1", "0"), ("ORG", "3", "C000", "2", "0"),
                  ("DS", "5", "C002", "2", "3"), ("ORG", "8", "D000", "4", "0")]
REPORT_BYTES = {0x0000: 0x01, 0xC000: 0x86, 0xC001: 0x01, 0xC005: 0x20, 0xC006: 0xFE,
                0xD000: 0x01, 0xD001: 0x05, 0xD002: 0xC0, 0xD003: 0x00}


def dump_bytes(page):
    """{address: byte} of the memory map's hex dump."""
    placed = {}
    text = page.driver.execute_script(
        "const d = document.querySelector('#memory-map .dump'); return d ? d.textContent : ''")
    for row in text.split("\n"):
        match = re.match(r"([0-9A-F]{4}) ", row)
        if not match:
            continue
        base = int(match.group(1), 16)
        for i in range(16):
            digits = row[6 + 3 * i:8 + 3 * i]
            if digits.strip():
                placed[base + i] = int(digits, 16)
    return placed


def selected_line(driver):
    """The 1-based line of the source where the selection starts, and whether the whole line
    is selected."""
    return driver.execute_script(
        "const v = " + web_test.VIEW + ", s = v.state.selection.main;"
        "const line = v.state.doc.lineAt(s.from);"
        "return [line.number, s.from === line.from && s.to === line.to];")


# The picture of REPORT_SOURCE's regions: (line, first address, last address, what it holds),
# worked out from the opcode map's lengths: the NOP at 0000, LDAA # two bytes from C000, the DS
# reserving C002 to C004 and BRA two bytes after it, DB two and DW two bytes from D000.
REPORT_PICTURE = [("2", "0000", "0000", "code"), ("3", "C000", "C001", "code"),
                  ("5", "C002", "C004", "reserved"), ("5", "C005", "C006", "code"),
                  ("8", "D000", "D003", "code")]
# Two ORG regions over each other (C000 to C003 and C002), and vectors that end at FFFF.
OVERLAP_SOURCE = b"\tORG\t$C000\n\tDB\t1,2,3,4\n\tORG\t$C002\n\tDB\t5\n\tORG\t$FFFE\n\tDW\t$C000\n"
OVERLAP_PICTURE = [("1", "C000", "C003", "code"), ("3", "C002", "C002", "code"),
                   ("5", "FFFE", "FFFF", "vectors")]


def picture_rects(driver, row):
    return driver.execute_script(
        "return Array.from(document.querySelectorAll('#memory-map rect.region[data-row=\"' +"
        "  arguments[0] + '\"]'), (r) => [r.dataset.line, r.dataset.from, r.dataset.to,"
        "  r.dataset.holds, Number(r.getAttribute('x')), Number(r.getAttribute('width'))])", row)


def check_memory_picture(page, folder):
    """The memory map's picture against the run's regions: a region per ORG and DS, to scale
    (64 bytes a unit of its 1,024, four units at least, to stay in sight), overlaps marked, the
    direct page and the top page zoomed, a click on a region selecting its line, and a text for
    screen readers."""
    driver = page.driver
    driver.find_element(By.ID, "tab-memory-map").click()
    rects = picture_rects(driver, "all")
    check([r[:4] for r in rects] == [list(r) for r in REPORT_PICTURE],
          "the picture: a region per ORG and DS, with the room each takes: %r" % rects)
    check(all(abs(r[4] - int(r[1], 16) / 64) < 0.01 and
              abs(r[5] - max((int(r[2], 16) + 1 - int(r[1], 16)) / 64, 4)) < 0.01 for r in rects),
          "the picture is to scale: %r" % rects)
    direct = picture_rects(driver, "direct")
    check([r[:3] for r in direct] == [["2", "0000", "0000"]] and abs(direct[0][5] - 4) < 0.01,
          "the direct page zoomed, four units a byte: %r" % direct)
    check(driver.execute_script("return document.querySelector('#memory-map .picture-row svg')"
                                ".getBoundingClientRect().width") > 300,
          "the picture takes the panel's width")
    text = driver.execute_script("return document.getElementById('memory-picture-text')"
                                 ".textContent")
    check("line 5" in text and "$C002 to $C004 (3 bytes) of reserved room" in text,
          "the picture's text for screen readers: %r" % text[:300])
    path = os.path.join(folder, "overlap.asm")
    with open(path, "wb") as f:
        f.write(OVERLAP_SOURCE)
    page.load_file(path)
    page.assemble()
    rects = picture_rects(driver, "all")
    marks = driver.execute_script(
        "return Array.from(document.querySelectorAll('#memory-map rect.overlap[data-row=\"all\"]'),"
        "  (r) => [r.dataset.from, r.dataset.to])")
    check([r[:4] for r in rects] == [list(r) for r in OVERLAP_PICTURE] and
          marks == [["C002", "C002"]],
          "overlapping regions are marked where they overlap, the vectors at the top: %r, %r"
          % (rects, marks))
    top = picture_rects(driver, "top")
    check([r[:4] for r in top] == [["5", "FFFE", "FFFF", "vectors"]],
          "the top page zoomed, with the vectors: %r" % top)
    region = driver.find_elements(By.CSS_SELECTOR, '#memory-map rect.region[data-line="3"]')
    driver.find_element(By.ID, "tab-memory-map").click()
    if region:
        driver.execute_script("arguments[0].dispatchEvent(new MouseEvent('click', "
                              "{bubbles: true}))", region[0])
    at, whole = selected_line(driver)
    check(region and at == 3 and whole, "a click on a region of the picture selects its line "
          "(got %d)" % at)
    page.load_file(os.path.join(folder, "report.asm"))
    page.assemble()


def check_report_views(page, options, korva, work):
    driver = page.driver
    folder = os.path.join(work, "report")
    os.mkdir(folder)
    path = os.path.join(folder, "report.asm")
    with open(path, "wb") as f:
        f.write(REPORT_SOURCE)
    page.load_file(path)
    check(page.assemble() == 0, "the report's source assembles")
    rows = driver.find_elements(By.CSS_SELECTOR, "#symbols [data-name]")
    got = [(r.get_attribute("data-name"), r.get_attribute("data-value"),
            int(r.get_attribute("data-line") or 0)) for r in rows]
    check(got == REPORT_SYMBOLS, "#symbols: every symbol, its value and line: %r" % got)
    regions = [tuple(r.get_attribute("data-" + field)
                     for field in ("kind", "line", "address", "placed", "reserved"))
               for r in driver.find_elements(By.CSS_SELECTOR, "#memory-map tr[data-kind]")]
    check(regions == REPORT_REGIONS, "#memory-map: the regions and their bytes: %r" % regions)
    check(dump_bytes(page) == REPORT_BYTES, "#memory-map: the hex dump of the placed code: %r"
          % {"%04X" % a: "%02X" % b for a, b in dump_bytes(page).items()})
    check_memory_picture(page, folder)

    # A click, and Enter, on a symbol selects the line that defines it.
    driver.find_element(By.ID, "tab-symbols").click()
    for name, _, line in (("LOOP", None, 6), ("TABLE", None, 9)):
        rows = driver.find_elements(By.CSS_SELECTOR, '#symbols [data-name="%s"]' % name)
        if not rows:
            check(False, "%s: a row in #symbols" % name)
            continue
        row = rows[0]
        if name == "LOOP":
            row.click()
        else:
            driver.execute_script("arguments[0].focus()", row)
            row.send_keys(Keys.ENTER)
        at, whole = selected_line(driver)
        focused = driver.execute_script(
            "return document.activeElement === document.getElementById('source')")
        check(at == line and whole and focused,
              "%s: %s on the symbol selects line %d (got line %d)"
              % (name, "a click" if name == "LOOP" else "Enter", line, at))

    # Names are shown as the source is: a source that is not UTF-8 one character a byte, as
    # Latin-1 maps them (80 is U+0080), a UTF-8 one as its characters.
    for what, source, name in (("not UTF-8", b"A\x80\xe9\tNOP\n", "A\x80\xe9"),
                               ("UTF-8", "B\u00e9\u20ac\tNOP\n".encode(), "B\u00e9\u20ac")):
        named = os.path.join(folder, what.replace(" ", "_") + ".asm")
        with open(named, "wb") as f:
            f.write(source)
        page.load_file(named)
        page.assemble()
        names = [r.get_attribute("data-name")
                 for r in driver.find_elements(By.CSS_SELECTOR, "#symbols [data-name]")]
        check(names == [name], "a symbol of a source %s is named as it is shown: %r"
              % (what, names))
    page.load_file(path)
    page.assemble()

    # A region leads to its ORG or DS line.
    driver.find_element(By.ID, "tab-memory-map").click()
    rows = driver.find_elements(By.CSS_SELECTOR, '#memory-map tr[data-kind="DS"]')
    if rows:
        rows[0].click()
    at, whole = selected_line(driver)
    check(rows and at == 5 and whole, "a click on the DS region selects its line 5 (got %d)" % at)

    # The hex dump of every example and case that gives a HEX file is srec_cat's reading of
    # that HEX file (made without an offset: the dump shows the addresses of the source).
    for what, path, argument, arguments in sources_to_assemble(options):
        page.load_file(shutil.copy(path, os.path.join(folder, os.path.basename(path))))
        page.set_field("filename", argument)
        page.set_field("offset", "")
        if page.assemble() != 0:
            continue
        hexfile, hex_name = page.download("download-hex")
        hex_path = os.path.join(folder, os.path.basename(hex_name))
        with open(hex_path, "wb") as f:
            f.write(hexfile)
        check(dump_bytes(page) == srec_bytes(hex_path, "-intel"),
              "%s: the hex dump holds the HEX file's bytes at its addresses" % what)
        count = len(driver.find_elements(By.CSS_SELECTOR, "#symbols [data-name]"))
        total = re.search(rb"Total Symbol Count +(\d+)", page.download("download-prn")[0])
        check(total is not None and count == int(total.group(1)),
              "%s: a row for each of the %s symbols the listing counts (%d rows)"
              % (what, total.group(1).decode() if total else "?", count))


def kept_source(driver):
    """The record the page keeps of the source shown: its bytes (its text's, once edited), name
    and offset."""
    kept = web_test.current_record(driver)
    if kept is None:
        return None, None, None
    return web_test.record_bytes(kept), kept["name"], kept.get("offset") or ""


def network_entries(driver):
    return driver.execute_script("return performance.getEntriesByType('resource').length")


def check_links(page, url, work):
    driver = page.driver
    folder = os.path.join(work, "links")
    os.mkdir(folder)
    for what, original, _, _ in web_test.KEPT_BYTES_CASES:
        path = os.path.join(folder, "shared file.asm")
        with open(path, "wb") as f:
            f.write(original)
        page.load_file(path)
        page.set_field("offset", "1F00")
        shown = web_test.source_state(driver)
        before = network_entries(driver)
        page.element("share").click()
        made = wait_for(driver, "return document.getElementById('share-link').value !== ''")
        link = page.element("share-link").get_attribute("value")
        check(made and link.startswith(url + "#") and network_entries(driver) == before,
              "%s: #share makes a link to the page, and nothing is fetched or sent" % what)
        if not made:
            continue
        # Another source in between, then the link in a fresh load of the page.
        page.driver.execute_script("localStorage.clear()")
        driver.get(url)
        WebDriverWait(driver, 30).until(
            lambda d: d.execute_script("return document.body.dataset.ready === 'true'"))
        driver.get("about:blank")
        driver.get(link)
        WebDriverWait(driver, 30).until(
            lambda d: d.execute_script("return document.body.dataset.ready === 'true'"))
        wait_for(driver, "return document.getElementById('filename').value === arguments[0]",
                 10, "shared file.asm")
        data, name, offset = kept_source(driver)
        check(data == original and name == "shared file.asm" and offset == "1F00" and
              page.element("offset").get_attribute("value") == "1F00",
              "%s: the link brings back the exact bytes, the name and the offset (%r, %r, %r)"
              % (what, data, name, offset))
        check(web_test.source_state(driver) == shown,
              "%s: shown as the file itself is shown" % what)
        check("#" not in driver.current_url,
              "%s: the fragment is dropped once opened: %s" % (what, driver.current_url))

    # A source that does not compress: too long a link is refused with its reason.
    noise = random.Random(21).randbytes(60000)
    path = os.path.join(folder, "noise.asm")
    with open(path, "wb") as f:
        f.write(b";" + noise)
    page.load_file(path)
    page.element("share").click()
    refused = wait_for(driver, "const n = document.getElementById('share-note');"
                       "return !n.hidden && n.textContent.includes('too long')")
    check(refused and page.element("share-link").get_attribute("value") == "" and
          "65,536" in page.text("share-note"),
          "too long a source gets a clear message and no link: %r" % page.text("share-note"))

    # A damaged link says so, and leaves the page working.
    driver.get("about:blank")
    driver.get(url + "#korva=1&name=x.asm&offset=&source=AAAA")
    WebDriverWait(driver, 30).until(
        lambda d: d.execute_script("return document.body.dataset.ready === 'true'"))
    check("could not be read" in page.text("share-note"),
          "a damaged link is reported: %r" % page.text("share-note"))


def make_link(driver, page):
    page.driver.execute_script("document.getElementById('share-link').value = ''")
    page.element("share").click()
    wait_for(driver, "return document.getElementById('share-link').value !== ''")
    return page.element("share-link").get_attribute("value")


def open_in_place(driver, url, fragment):
    """Puts `fragment` in the address of the open page, as a link pasted into it."""
    driver.execute_script("location.hash = arguments[0]", fragment)


def check_link_safety(page, url, work):
    """Links are read safely: a fragment longer than any link the page makes, and one that
    inflates past the page's bound, are refused with a message and nothing of them is kept; a
    link pasted into the open page is opened; a CR LF source keeps its bytes through an edit and
    a link."""
    driver = page.driver
    folder = os.path.join(work, "safety")
    os.mkdir(folder)
    page = Page(driver, url)
    # A CR LF source, typed into and back: the link carries its very bytes.
    original = b"".join(b"\tLDAA\t#%d\t; line %d\r\n" % (i, i) for i in range(9))[:167] + b"\r\n"
    path = os.path.join(folder, "crlf.asm")
    with open(path, "wb") as f:
        f.write(original)
    page.load_file(path)
    web_test.type_at_end(page, ["X", Keys.BACKSPACE])
    link = make_link(driver, page)
    check(len(original) == 169 and kept_source(driver)[0] == original,
          "a CR LF file of 169 bytes, X typed and taken back: kept as its 169 bytes")
    driver.get("about:blank")
    page = Page(driver, link)
    wait_for(driver, "return document.getElementById('filename').value === 'crlf.asm'", 10)
    check(kept_source(driver)[0] == original,
          "a CR LF file of 169 bytes, X typed and taken back: the link brings its 169 bytes")

    # Links that are refused: nothing is opened or kept, and the page goes on working.
    records = len(web_test.workspace_records(driver))
    shown = web_test.editor_text(driver)
    bomb = zlib.compress(b"\0" * (9 * 1024 * 1024), 9)
    packed = base64.urlsafe_b64encode(bomb).decode().rstrip("=")
    for what, fragment, words in (
            ("a fragment longer than any link the page makes",
             "#korva=1&name=long.asm&offset=&source=" + "A" * 70000, "at most 65,536"),
            ("a fragment that inflates to 9 MiB",
             "#korva=1&name=bomb.asm&offset=&source=" + packed, "larger than 8 MiB")):
        driver.execute_script("document.getElementById('share-note').hidden = true")
        open_in_place(driver, url, fragment)
        refused = wait_for(driver, "const n = document.getElementById('share-note');"
                           "return !n.hidden && n.textContent.includes(arguments[0])", 20, words)
        time.sleep(0.5)
        check(refused and web_test.editor_text(driver) == shown and
              len(web_test.workspace_records(driver)) == records and
              driver.execute_script("return location.hash") == "",
              "%s is refused with a message, and nothing of it is kept: %r"
              % (what, page.text("share-note")))
        check(page.assemble() == 0, "%s: the page goes on working" % what)

    # A link pasted into the open page is opened at once.
    path = os.path.join(folder, "pasted.asm")
    with open(path, "wb") as f:
        f.write(b"\tNOP\t; pasted\n")
    page.load_file(path)
    pasted = make_link(driver, page)
    page.load_file(os.path.join(folder, "crlf.asm"))
    open_in_place(driver, url, pasted[pasted.index("#"):])
    check(wait_for(driver, "return document.getElementById('filename').value === 'pasted.asm'",
                   10) and web_test.editor_text(driver) == "\tNOP\t; pasted\n",
          "a link pasted into the open page is opened")


# The File System Access API in the page, on files of the origin's private file system: the
# pickers give handles of files made there, which the page writes as it writes a user's file.
FILE_PICKERS = """
const done = arguments[arguments.length - 1];
const [name, base64] = arguments;
(async () => {
  const root = await navigator.storage.getDirectory();
  const opened = await root.getFileHandle(name, {create: true});
  const writable = await opened.createWritable();
  await writable.write(Uint8Array.from(atob(base64), (c) => c.charCodeAt(0)));
  await writable.close();
  window.showOpenFilePicker = async () => [opened];
  window.showSaveFilePicker = async (options) =>
    root.getFileHandle('saved-' + options.suggestedName, {create: true});
  done(true);
})().catch((error) => done(String(error)));
"""
READ_PRIVATE_FILE = """
const done = arguments[arguments.length - 1];
navigator.storage.getDirectory().then((root) => root.getFileHandle(arguments[0]))
  .then((handle) => handle.getFile()).then((file) => file.arrayBuffer())
  .then((buffer) => {
    let s = '';
    for (const b of new Uint8Array(buffer)) s += String.fromCharCode(b);
    done(btoa(s));
  }, (error) => done(null));
"""


def check_saving(page, url, work):
    """Save writes back the file opened through the File System Access API with the source's
    bytes exactly (Latin-1, CR LF, a lone CR, byte 26); Save As writes a new file."""
    driver = page.driver
    page = Page(driver, url)
    original = b"\tDB\t'\xb0'\r\n\tDB\t1\r;lone\r\n\tNOP\r\n\x1a junk\r\n"
    ready = driver.execute_async_script(FILE_PICKERS, "disk.asm",
                                        base64.b64encode(original).decode())
    check(ready is True, "the private file system stands in for the disk: %r" % ready)
    driver.execute_script("document.getElementById('open-picker').hidden = false")
    page.element("open-picker").click()
    wait_for(driver, "return document.getElementById('filename').value === 'disk.asm'", 10)
    web_test.type_at_end(page, [Keys.CONTROL, Keys.HOME])
    page.element("source").send_keys(Keys.END, "X", Keys.BACKSPACE, Keys.END, ";")
    page.element("save").click()
    wait_for(driver, "return document.getElementById('save-note').textContent.startsWith('Saved')",
             10)
    edited = original.replace(b"'\r\n", b"';\r\n", 1)
    saved = driver.execute_async_script(READ_PRIVATE_FILE, "disk.asm")
    check(saved is not None and base64.b64decode(saved) == edited,
          "Save writes the opened file back with the source's bytes exactly: %r"
          % (base64.b64decode(saved) if saved else None))
    page.element("save-as").click()
    wait_for(driver, "return document.getElementById('save-note').textContent.includes('saved-')",
             10)
    saved = driver.execute_async_script(READ_PRIVATE_FILE, "saved-disk.asm")
    check(saved is not None and base64.b64decode(saved) == edited and
          page.element("filename").get_attribute("value") == "saved-disk.asm",
          "Save As writes a new file with the same bytes, and the source takes its name")


def native_import(korva_import, path, folder, options):
    """The korva-import command's result and messages for the file, run as `korva-import NAME
    OPTIONS` in a folder of its own, and from its line map, the first line of the result that
    came from each line of the source."""
    run = tempfile.mkdtemp(dir=folder)
    name = os.path.basename(path)
    shutil.copyfile(path, os.path.join(run, name))
    done = subprocess.run([korva_import, name, "--map", "map"] + options, cwd=run,
                          capture_output=True, stdin=subprocess.DEVNULL, timeout=60)
    output = os.path.join(run, name[:-len(".asm")] + ".korva.asm")
    result = open(output, "rb").read() if os.path.exists(output) else None
    messages = done.stderr.decode("utf-8", "replace").split("\n")[:-2]  # but the summary
    lines = {}
    for entry in open(os.path.join(run, "map"), encoding="latin-1").read().splitlines():
        number, origin = entry.split("\t")[:2]
        if origin.startswith(name + ":"):
            lines.setdefault(int(origin[len(name) + 1:]), int(number))
    return result, messages, lines


def open_file(page, path):
    """Opens the file through #open-file, without waiting for it (a converted one is renamed
    at once)."""
    page.driver.execute_script("document.getElementById('open-file').value = ''")
    page.element("open-file").send_keys(path)


def page_messages(driver):
    return driver.execute_script(
        "return Array.from(document.querySelectorAll('#import-messages li'),"
        "                  (e) => [e.textContent, Number(e.dataset.line),"
        "                          Number(e.dataset.convertedLine || 0)])")


# The page is done with the source shown once the run of its text is shown and the simulator
# has loaded the run's program (or has none): nothing after that moves the editor's lines.
PAGE_DONE = ("const d = document.getElementById('debugger').dataset;"
             "return document.getElementById('status').dataset.text === document.body.dataset.text"
             "  && (d.state === 'none' || (d.state === 'ready' && d.running === 'false' &&"
             "      !document.getElementById('sim-step').disabled))")


def import_mark(driver, line):
    """The korva-import mark on line `line` of the editor, brought into view: [the letter in the
    gutter, the text shown beside the line], or None. The editor scrolls to the line itself (in
    place of any scroll it has yet to make) and the marks are read once it has drawn there."""
    return driver.execute_async_script(
        "const [line, done] = arguments; const v = " + web_test.VIEW + ";"
        "if (line > v.state.doc.lines) { done(null); return; }"
        "const at = v.state.doc.line(line);"
        "v.dispatch({effects: v.constructor.scrollIntoView(at.from, {y: 'start', yMargin: 40})});"
        "requestAnimationFrame(() => requestAnimationFrame(() => {"
        "  let letter = null, text = null;"
        "  for (const mark of document.querySelectorAll('[data-import-letter]')) {"
        "    const box = mark.getBoundingClientRect();"
        "    const block = v.lineBlockAtHeight(box.top + box.height / 2 - v.documentTop);"
        "    if (v.state.doc.lineAt(block.from).number === line)"
        "      letter = mark.dataset.importLetter;"
        "  }"
        "  for (const row of document.querySelectorAll('#editor .cm-line')) {"
        "    const note = row.querySelector('.import-meaning');"
        "    if (note && note.checkVisibility() &&"
        "        v.state.doc.lineAt(v.posAtDOM(row)).number === line) text = note.textContent;"
        "  }"
        "  done(letter === null ? null : [letter, text]);"
        "}));", line)


def expected_marks(shown, converted):
    """{line: (letter, [message texts])} of the messages `shown` ([text, line, converted line]),
    on the converted lines or the original's; a line with an error gets E, else W."""
    marks = {}
    for text, line, converted_line in shown:
        at = converted_line if converted else line
        if at <= 0 or line <= 0:
            continue
        letter, texts = marks.get(at, ("W", []))
        marks[at] = ("E" if ": error: " in text else letter, texts + [text])
    return marks


def check_import_marks(driver, fixture, marks, where):
    """korva-import's messages marked on their lines: the first lines with messages and, when
    there are none, no mark at all; read once the page is done with the source."""
    check(wait_for(driver, PAGE_DONE, 60),
          "%s: the run of the %s is shown, the simulator loaded with its program or none"
          % (fixture, where))
    if not marks:
        count = driver.execute_script(
            "return document.querySelectorAll('[data-import-letter]').length")
        check(count == 0, "%s: no message, no mark in the gutter (%d)" % (fixture, count))
        return
    for line, (letter, texts) in sorted(marks.items())[:3]:
        got = import_mark(driver, line)
        check(got is not None and got[0] == letter and all(t in (got[1] or "") for t in texts),
              "%s: korva-import's messages marked on line %d of the %s, %s in the gutter and "
              "the messages beside it (got %r, expected %r)"
              % (fixture, line, where, letter, got, texts))


def check_import(page, options, korva_import, work):
    driver = page.driver
    folder = os.path.join(work, "import")
    os.mkdir(folder)
    # KORVA sources that look Motorola-style (a PAGE line, a stray FCB, an error in KORVA) are
    # opened as they are, the conversion only offered, naming the line: the listing, HEX file
    # and status are the command's.
    for name, source, line in (("paged.asm", b"\tNOP\n\tPAGE\n\tNOP\n", 2),
                               ("stray.asm", b"START\tNOP\n\tFCB\t1\n\tBRA\tSTART\n", 2)):
        path = os.path.join(folder, "looks", name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(source)
        compare_with_native(page, options.korva, "the KORVA source " + name, path, name, [name],
                            folder)
        offer = driver.execute_script("const n = document.getElementById('convert-offer');"
                                      "return n.hidden ? '' : n.textContent")
        check(page.element("filename").get_attribute("value") == name and
              ("line %d uses" % line) in offer,
              "%s: shown as it is, the conversion offered for its line %d: %r"
              % (name, line, offer))

    fixtures = sorted(f for f in os.listdir(options.fixtures) if f.endswith(".asm"))
    for fixture in fixtures:
        shutil.copyfile(os.path.join(options.fixtures, fixture), os.path.join(folder, fixture))
    # korva-import puts a CPU line before line 1 when the first line is an instruction: the
    # converted lines are one further down than the source's.
    fixtures.append("cpu_line_put_first.asm")
    with open(os.path.join(folder, fixtures[-1]), "wb") as f:
        f.write(b"\tNOP\n\tAIM\t#1,$10\nX\tFCB\t1,2\n\tJUNK\n; convert: --cpu 6303\n")
    detected = 0
    leading = 0
    for fixture in fixtures:
        path = os.path.join(folder, fixture)
        original = open(path, "rb").read()
        # The options of the fixture's first line, chosen in the page as well (the first
        # fixture with none: the page's defaults).
        chosen = re.search(rb"convert: (--cpu (\S+))?( --dialect (\S+))?", original)
        cpu = chosen.group(2).decode() if chosen.group(2) and fixture != fixtures[0] else ""
        dialect = chosen.group(4).decode() if chosen.group(4) else ""
        page.set_field("convert-cpu", cpu)
        page.set_field("convert-dialect", dialect)
        result, messages, result_lines = native_import(
            korva_import, path, folder,
            (["--cpu", cpu] if cpu else []) + (["--dialect", dialect] if dialect else []))
        converted_name = fixture[:-len(".asm")] + ".korva.asm"
        open_file(page, path)
        wait_for(driver, "return document.getElementById('filename').value === arguments[0]", 30,
                 fixture)
        check(not wait_for(driver, "return document.getElementById('filename').value !== "
                           "arguments[0]", 0.5, fixture),
              "%s: opened, it is shown as it is, not converted unasked" % fixture)
        offered = driver.find_elements(By.ID, "convert-offered")
        if offered and offered[0].is_displayed():
            detected += 1
            offered[0].click()  # looks Motorola-style: the conversion is one click away
        else:
            page.element("convert").click()  # not detected: converted on demand
        converted = wait_for(driver, "return document.getElementById('filename').value === "
                             "arguments[0]", 30, converted_name)
        check(converted, "%s: converted in the page" % fixture)
        if not converted:
            continue
        data, _, _ = kept_source(driver)
        shown = page_messages(driver)
        if re.search(rb"^\s+[.#]?INCLUDE\s", original, re.M | re.I):
            # A page has no folder to find an included file in: the line is refused.
            check(any(m[0].startswith("%s:%d: error: INCLUDE" % (fixture, m[1])) for m in shown),
                  "%s: the INCLUDE line is refused in the page: %r" % (fixture, shown[:1]))
        else:
            check(data == result, "%s: the page's conversion is the command's, byte for byte"
                  % fixture)
            check([m[0] for m in shown] == messages,
                  "%s: korva-import's messages, as the command gives them: %r" % (fixture, shown))
        # Each message leads to the converted line that came from the message's line.
        lines = data.decode("latin-1").split("\n")
        for text, line, converted_line in shown[:3]:
            check(converted_line == result_lines.get(line, 0),
                  "%s: the message of line %d leads to line %d of the result, as the command's "
                  "map says (not %d)" % (fixture, line, result_lines.get(line, 0),
                                         converted_line))
            if converted_line == 0:
                continue
            item = driver.find_element(By.CSS_SELECTOR,
                                       '#import-messages li[data-converted-line="%d"]'
                                       % converted_line)
            item.click()
            at, whole = selected_line(driver)
            original_line = original.decode("latin-1").split("\n")[line - 1]
            leading += 1
            check(at == converted_line and whole and
                  text.startswith("%s:%d:" % (fixture, line)),
                  "%s: the message of line %d selects its converted line %d (got %d: %r for %r)"
                  % (fixture, line, converted_line, at, lines[at - 1], original_line))
        check_import_marks(driver, fixture, expected_marks(shown, True), "converted source")
        # The original is one click away, its messages marked on its own lines.
        driver.find_element(By.ID, "import-original").click()
        back = wait_for(driver, "return document.getElementById('filename').value === "
                        "arguments[0]", 5, fixture)
        check(back and kept_source(driver)[0] == original,
              "%s: one click brings the original back" % fixture)
        check_import_marks(driver, fixture, expected_marks(shown, False), "original")
        # The converted source assembles in the page as the command assembles it.
        if result is not None and data == result:
            out = os.path.join(tempfile.mkdtemp(dir=folder), converted_name)
            with open(out, "wb") as f:
                f.write(result)
            compare_with_native(page, options.korva, fixture + " converted", out,
                                converted_name, [converted_name], folder)
    check(leading > 0, "messages lead to their lines (%d checked)" % leading)

    # An edited source that a converted file replaces stays in the workspace, one click away.
    web_test.type_at_end(page, ["; mine"])
    mine = web_test.source_state(driver)[0]
    time.sleep(0.6)
    open_file(page, os.path.join(folder, "cpu_line_put_first.asm"))
    wait_for(driver, "return document.getElementById('filename').value === "
             "'cpu_line_put_first.asm'", 10)
    driver.find_element(By.ID, "convert-offered").click()
    wait_for(driver, "return document.getElementById('filename').value === "
             "'cpu_line_put_first.korva.asm'", 10)
    check(any(r["text"] == mine for r in web_test.workspace_records(driver)),
          "an edited source replaced by a converted file stays in the workspace")
    check(detected > 0, "Motorola-style sources are offered the conversion when opened (%d of %d)"
          % (detected, len(fixtures)))

def check_import_from_disk(driver, site, korva_import, work):
    """index.html opened as a file: korva-import loads and converts as the command does."""
    folder = os.path.join(work, "disk")
    os.mkdir(folder)
    path = os.path.join(folder, "disk.asm")
    with open(path, "wb") as f:
        f.write(b"\tORG\t$E000\nX\tFCB\t1,2\n\tRMB\t3\n")
    result, _, _ = native_import(korva_import, path, folder, [])
    page = Page(driver, "file://" + os.path.abspath(os.path.join(site, "index.html")))
    open_file(page, path)
    wait_for(driver, "return document.getElementById('convert-offered') !== null", 30)
    driver.find_element(By.ID, "convert").click()
    converted = wait_for(driver, "return document.getElementById('filename').value === "
                         "'disk.korva.asm'", 30)
    check(converted and kept_source(driver)[0] == result,
          "opened as a file, the page converts with korva-import as the command does (%r)"
          % page.text("import-messages")[:200])
    page.element("share").click()
    wait_for(driver, "return !document.getElementById('share-note').hidden", 10)
    note = page.text("share-note")
    check("file://" in note and "whoever opens it" not in note,
          "a link made on a page opened as a file says where it opens: %r" % note)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--site", required=True)
    parser.add_argument("--korva", required=True)
    parser.add_argument("--import", dest="korva_import", required=True)
    parser.add_argument("--cases", default=os.path.join(ROOT, "tests", "e2e", "cases"))
    parser.add_argument("--examples", default=os.path.join(ROOT, "examples"))
    parser.add_argument("--fixtures", default=os.path.join(ROOT, "tests", "import", "fixtures"))
    parser.add_argument("--skipped",
                        help="a file that, when there, says why the site was not built")
    options = parser.parse_args()
    if options.skipped and os.path.exists(options.skipped):
        print("skipped: " + open(options.skipped).read().strip())
        sys.exit(77)
    options.korva = os.path.abspath(options.korva)
    korva_import = os.path.abspath(options.korva_import)
    if not shutil.which("srec_cat") or not shutil.which("srec_info"):
        print("skipped: srec_cat is not installed (Debian package srecord)")
        sys.exit(77)

    work = tempfile.mkdtemp()
    server = web_test.serve(os.path.abspath(options.site))
    url = "http://127.0.0.1:%d/index.html" % server.server_address[1]
    driver = web_test.start_browser(os.path.join(work, "profile"))
    try:
        page = Page(driver, url)
        for name, run in (("code downloads",
                           lambda: check_code_downloads(page, options, options.korva, work)),
                          ("symbols and memory map",
                           lambda: check_report_views(page, options, options.korva, work)),
                          ("korva-import", lambda: check_import(page, options, korva_import, work)),
                          ("links", lambda: check_links(page, url, work)),
                          ("links read safely", lambda: check_link_safety(page, url, work)),
                          ("saving", lambda: check_saving(page, url, work)),
                          ("korva-import from disk",
                           lambda: check_import_from_disk(driver, options.site, korva_import,
                                                          work))):
            try:
                run()
            except Exception as error:  # a missing element, a page that stopped answering
                check(False, "%s: %s" % (name, str(error).split("\n")[0]))
                page = Page(driver, url)
    finally:
        driver.quit()
        server.shutdown()
        shutil.rmtree(work, ignore_errors=True)

    print("%d passed, %d failed" % (len(web_test.passes), len(web_test.failures)))
    sys.exit(1 if web_test.failures else 0)


if __name__ == "__main__":
    main()

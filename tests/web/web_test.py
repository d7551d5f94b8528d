#!/usr/bin/python3
"""The browser page in headless Chromium: for every example and every end-to-end case with a
source, the page must give the listing (the date aside), the HEX file, the console text and the
exit status that the native korva gives for the same file; the editor (CodeMirror) with line
numbers, undo, search and KORVA's colours across CPU lines, the errors in its gutter with their
meanings and F8, runs after a pause in typing made in the worker, both colour schemes with an
axe-core scan of each, the page opened as a file, an 80-column source line and (the divider
moved) a 100-column listing line on a 1,366-pixel window; an error line leads to its source
line; a download holds exactly the bytes; a source with a NUL byte and a typed source work;
the workspace of sources (three replaced in turn and brought back, a full store that drops
nothing, two tabs editing one source), edits that keep every byte and the line ends,
Ctrl+Enter, the example list, a file chosen again, the offsets of each source and results that
never outlive their text. Prints how long the page takes to be ready, to colour
a 36,000-line source, from a keystroke to the results on 1,000 and 36,000 lines, and to
assemble the benchmark's largest source, beside the native command (figures, not assertions).

    web_test.py --site SITE --korva KORVA --node-modules DIR [--skipped FILE] [--cases DIR]
                [--examples DIR] [--benchmark] [--screenshot PNG]

DIR holds the page's npm packages (axe-core). Exits 77 (skipped) when Chromium, ChromeDriver,
Selenium or axe-core is missing, or when FILE is there (it says why the site was not built).
"""
import argparse
import base64
import functools
import http.server
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
DATE = re.compile(rb"\w{3} \w{3} \d{2} \d{2}:\d{2}:\d{2} \d{4}")

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.ui import Select, WebDriverWait
except ImportError as error:
    print("skipped: Selenium is not installed for this Python (%s)" % error)
    sys.exit(77)

passes = []
failures = []


def check(condition, what):
    (passes if condition else failures).append(what)
    if not condition:
        print("FAIL:", what)


def serve(site):
    handler = functools.partial(QuietHandler, directory=site)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map,
                          **{".wasm": "application/wasm", ".js": "text/javascript"})

    def log_message(self, *arguments):
        pass


def start_browser(profile):
    chromium = os.environ.get("KORVA_CHROMIUM") or shutil.which("chromium") or \
        shutil.which("chromium-browser")
    driver_path = os.environ.get("KORVA_CHROMEDRIVER") or shutil.which("chromedriver")
    if not chromium or not driver_path:
        print("skipped: Chromium or ChromeDriver is not installed")
        sys.exit(77)
    options = webdriver.ChromeOptions()
    options.binary_location = chromium
    for argument in ("--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--window-size=1400,900", "--user-data-dir=" + profile):
        options.add_argument(argument)
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium refuses to start as root without it
    return webdriver.Chrome(service=Service(driver_path), options=options)


def native_run(korva, source_bytes, argument, offset_argument):
    """Runs the native korva on the bytes as the file named by `argument`; returns the exit
    status, console, listing (or None) and HEX file (or None)."""
    folder = tempfile.mkdtemp()
    source_name = argument if "." in argument else argument + ".asm"
    path = os.path.join(folder, source_name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(source_bytes)
    arguments = [korva, argument] + ([offset_argument] if offset_argument else [])
    result = subprocess.run(arguments, cwd=folder, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, timeout=120)
    stem = argument
    slash = stem.rfind("/")
    dot = stem.rfind(".")
    if dot > slash:
        stem = stem[:dot]

    def read(extension):
        output = os.path.join(folder, stem + extension)
        return open(output, "rb").read() if os.path.exists(output) else None

    outputs = result.returncode, result.stdout, read(".prn"), read(".hex")
    shutil.rmtree(folder)
    return outputs


class Page:
    def __init__(self, driver, url):
        self.driver = driver
        started = time.monotonic()
        driver.get(url)
        WebDriverWait(driver, 30).until(
            lambda d: d.execute_script("return document.body.dataset.ready === 'true'"))
        self.load_seconds = time.monotonic() - started
        self.ready_ms = float(driver.execute_script("return document.body.dataset.readyMs"))

    def element(self, element_id):
        return self.driver.find_element(By.ID, element_id)

    def load_file(self, path):
        self.driver.execute_script("document.getElementById('open-file').value = ''")
        self.element("open-file").send_keys(path)
        WebDriverWait(self.driver, 30).until(lambda d: d.execute_script(
            "return document.getElementById('filename').value === arguments[0]",
            os.path.basename(path)))

    def set_field(self, element_id, text):
        self.driver.execute_script(
            "const e = document.getElementById(arguments[0]); e.value = arguments[1];"
            "e.dispatchEvent(new Event('change'));", element_id, text)

    def assemble(self):
        self.driver.execute_script("document.getElementById('status').dataset.status = ''")
        self.element("assemble").click()
        WebDriverWait(self.driver, 60).until(lambda d: d.execute_script(
            "return document.getElementById('status').dataset.status !== ''"))
        return int(self.element("status").get_attribute("data-status"))

    def download(self, element_id):
        """The bytes behind a download link, and the name it saves them under; None when the
        link offers nothing."""
        link = self.element(element_id)
        if link.get_attribute("aria-disabled") == "true":
            return None, None
        data = self.driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "fetch(arguments[0]).then(r => r.arrayBuffer()).then(b => {"
            "  let s = ''; const u = new Uint8Array(b);"
            "  for (let i = 0; i < u.length; i += 0x8000)"
            "    s += String.fromCharCode.apply(null, u.subarray(i, i + 0x8000));"
            "  done(btoa(s)); });", link.get_attribute("href"))
        return base64.b64decode(data), link.get_attribute("download")

    def text(self, element_id):
        return self.driver.execute_script(
            "return document.getElementById(arguments[0]).textContent", element_id)


def offset_of(arguments):
    """The text after "/H" in the option that wins (the third argument over the second)."""
    offset = None
    for option in arguments[1:3]:
        at = option.upper().find("/H")
        if at >= 0:
            offset = option[at + 2:]
    return offset


def compare_with_native(page, korva, what, source_path, argument, arguments, work):
    source_bytes = open(source_path, "rb").read()
    copy = os.path.join(work, os.path.basename(source_path))
    shutil.copyfile(source_path, copy)
    page.load_file(copy)
    page.set_field("filename", argument)
    offset = offset_of(arguments)
    page.set_field("offset", offset or "")
    status = page.assemble()
    listing, listing_name = page.download("download-prn")
    hexfile, hex_name = page.download("download-hex")
    offset_argument = "/H" + offset if offset is not None else None
    native = native_run(korva, source_bytes, argument, offset_argument)
    check(status == native[0], "%s: status %d, the command's %d" % (what, status, native[0]))
    check(page.text("console") == native[1].decode("utf-8", "replace"),
          "%s: the console text" % what)
    check(listing is not None and native[2] is not None and
          DATE.sub(b"DATE", listing) == DATE.sub(b"DATE", native[2]),
          "%s: the listing, byte for byte but the date" % what)
    check(hexfile == native[3] if status == 0 else hexfile is None,
          "%s: the HEX file, byte for byte" % what)
    return status, listing_name, hex_name

# The editor's view (CodeMirror's EditorView), and its text.
VIEW = "document.getElementById('editor').korvaView"
TEXT = VIEW + ".state.doc.toString()"


def source_state(driver):
    return driver.execute_script(
        "const n = document.getElementById('source-note');"
        "return [" + TEXT + ", document.getElementById('filename').value,"
        "        n === null || n.hidden ? '' : n.textContent];")


def editor_text(driver):
    return driver.execute_script("return " + TEXT)


def replace_text(driver, text):
    """Replaces the editor's whole text as an edit (as typing would)."""
    driver.execute_script(
        "const v = " + VIEW + "; v.dispatch({changes: {from: 0, to: v.state.doc.length,"
        " insert: arguments[0]}});", text)


def type_at_end(page, keys):
    editor = page.element("source")
    editor.click()
    editor.send_keys(Keys.CONTROL, Keys.END)
    editor.send_keys(*keys)


def wait_for(driver, script, seconds=10, *arguments):
    """Waits until the script returns a true value; returns whether it did."""
    try:
        WebDriverWait(driver, seconds).until(lambda d: d.execute_script(script, *arguments))
        return True
    except Exception:
        return False


# Files that must keep every byte through an edit: (what, bytes, shown byte for byte, number of
# carriage returns shown as the mark). A file whose every line feed follows a carriage return
# has CR LF line ends, shown as line breaks and typed as CR LF; in any other file each carriage
# return is shown as the mark.
KEPT_BYTES_CASES = [
    ("Latin-1 with a lone CR", b'\tDB\t"\xe9"\r\n; \x80\x9f\r\n\tDB\t1\r;two\n', True, 3),
    ("UTF-8 with lone CRs", '\tDB\t"é"\n\tDB\t1\r;two\r\r\n'.encode(), False, 3),
    ("UTF-8 with a byte order mark", b'\xef\xbb\xbf\tNOP\n\tDB\t"\xc3\xa9"\n', False, 0),
    ("UTF-8 holding the CR mark itself", '\tDB\t"\u240d"\r;two\n'.encode(), True, 1),
    ("a NUL byte and a byte 26", b'\tDB\t1\0x\r\n\tDB\t"\xff"\n\x1a\tJUNK\n', True, 1),
    ("CR LF throughout, with a lone CR", b'\tNOP\r\n\tDB\t1\r;two\r\n\tDB\t"\xe9"\r\n', True, 1),
    ("CR LF throughout, UTF-8", '\tDB\t"é"\r\n\tNOP\r\n'.encode(), False, 0),
]


def crlf_form(original):
    """Whether a file has CR LF line ends: every line feed follows a carriage return."""
    return original.count(b"\n") > 0 and original.count(b"\r\n") == original.count(b"\n")


def check_bytes_kept_through_editing(page, korva, made):
    driver = page.driver
    for what, original, single_byte, marks in KEPT_BYTES_CASES:
        path = os.path.join(made, "kept.asm")
        with open(path, "wb") as f:
            f.write(original)
        page.load_file(path)
        text, _, note = source_state(driver)
        check(text.count("\u240d") == marks and "\r" not in text and
              text.count("\n") == original.count(b"\n"),
              "%s: each carriage return but those of CR LF line ends shown as a mark, none as "
              "a line break: %r" % (what, text))
        check(("byte for byte" in note) == single_byte and
              ("CR LF" in note) == crlf_form(original),
              "%s: the page says whether the file is shown byte for byte and ends its lines "
              "with CR LF: %r" % (what, note))
        type_at_end(page, ["\tNOP", Keys.ENTER])
        status = page.assemble()
        listing, _ = page.download("download-prn")
        hexfile, _ = page.download("download-hex")
        edited = original + b"\tNOP" + (b"\r\n" if crlf_form(original) else b"\n")
        native = native_run(korva, edited, "kept.asm", None)
        check(status == native[0] and listing is not None and
              DATE.sub(b"DATE", listing) == DATE.sub(b"DATE", native[2]) and hexfile == native[3],
              "%s: edited, it is assembled as its own bytes (status %d, the command's %d)"
              % (what, status, native[0]))
        kept = current_record(driver)
        check(kept is not None and record_bytes(kept, what) == edited,
              "%s: edited, it is kept with its own bytes and line ends" % what)

    # The last one is kept so, with its bytes, for the next visit.
    shown = source_state(driver)
    driver.refresh()
    WebDriverWait(driver, 30).until(
        lambda d: d.execute_script("return document.body.dataset.ready === 'true'"))
    status = page.assemble()
    listing, _ = page.download("download-prn")
    check(source_state(driver) == shown and status == native[0] and listing is not None and
          DATE.sub(b"DATE", listing) == DATE.sub(b"DATE", native[2]),
          "a source with CR LF line ends is kept so, with its bytes, for the next visit")

    # A character with no byte in a source shown byte for byte is refused, not written in
    # another encoding.
    path = os.path.join(made, "latin.asm")
    with open(path, "wb") as f:
        f.write(b"\tDB\t'\xb0'\n")
    page.load_file(path)
    type_at_end(page, ["; \u20ac", Keys.ENTER])
    driver.execute_script("document.getElementById('status').dataset.status = ''")
    page.element("assemble").click()
    wait_for(driver, "return document.getElementById('status').dataset.status !== ''")
    check(page.element("status").get_attribute("data-status") == "failed" and
          "\u20ac" in page.text("status") and page.download("download-hex") == (None, None),
          "a character with no byte in a byte-for-byte source is refused: %r"
          % page.text("status"))


# The records of the page's workspace (IndexedDB), each {id, name, offset, edited, lineEnds,
# encoding, text, bytes (base64), revision, changed}.
READ_WORKSPACE = """
const done = arguments[arguments.length - 1];
const open = indexedDB.open('korva');
open.onerror = () => done(null);
open.onsuccess = () => {
  const db = open.result;
  if (!db.objectStoreNames.contains('sources')) { db.close(); done([]); return; }
  const all = db.transaction('sources', 'readonly').objectStore('sources').getAll();
  all.onsuccess = () => {
    const base64 = (bytes) => {
      let s = '';
      for (let i = 0; i < bytes.length; i += 0x8000)
        s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
      return btoa(s);
    };
    done(all.result.map((r) => ({id: r.id, name: r.name, offset: r.offset, edited: r.edited,
      lineEnds: r.lineEnds, encoding: r.encoding, revision: r.revision, changed: r.changed,
      text: typeof r.text === 'string' ? r.text : null,
      bytes: r.bytes ? base64(r.bytes) : null})));
    db.close();
  };
};
"""


def workspace_records(driver):
    driver.set_script_timeout(60)
    return driver.execute_async_script(READ_WORKSPACE) or []


def current_record(driver):
    """The workspace's record of the source shown, once the page has kept it."""
    wait_for(driver, "return true", 1)
    current = driver.execute_script("return sessionStorage.getItem('korva.current')")
    time.sleep(0.6)  # a save waits for a pause of 400 ms
    for record in workspace_records(driver):
        if record["id"] == current:
            return record
    return None


def record_bytes(record, what=""):
    """The bytes a workspace record stands for: its own bytes, or its text encoded as the page
    encodes it."""
    if record.get("bytes") is not None:
        return base64.b64decode(record["bytes"])
    text = record["text"]
    if record.get("encoding") == "single-byte":
        data = bytes(13 if ord(c) == 0x240d else ord(c) for c in text)
    else:
        data = text.replace("\u240d", "\r").encode()
    return data.replace(b"\n", b"\r\n") if record.get("lineEnds") == "crlf" else data


def choose_example(page, name):
    Select(page.element("examples")).select_by_value(name)
    return wait_for(page.driver, "return document.getElementById('filename').value === "
                    "arguments[0]", 10, name)


def type_new(page, text):
    """Replaces the editor's text by typing: everything selected, then the keys."""
    editor = page.element("source")
    editor.click()
    editor.send_keys(Keys.CONTROL, "a")
    editor.send_keys(Keys.DELETE)
    editor.send_keys(text)


def check_workspace(page, made):
    """Three sources edited and replaced in turn (by examples and a file) are all kept, each with
    its name and offset, and all three come back from the list of sources; the last one replaced
    is one click away."""
    driver = page.driver
    mine = []
    for index, replace in enumerate(("example", "example", "file")):
        choose_example(page, "hd6305_demo.asm" if index == 1 else "hc11_sci_echo.asm")
        type_new(page, "MINE%d\tNOP\n" % index)
        page.set_field("filename", "mine%d.asm" % index)
        page.set_field("offset", "%d000" % (index + 1))
        mine.append(("mine%d.asm" % index, "MINE%d\tNOP\n" % index, "%d000" % (index + 1)))
        time.sleep(0.6)
        if replace == "example":
            replaced = choose_example(page, "hd6303_demo.asm")
        else:
            other = os.path.join(made, "other.asm")
            with open(other, "wb") as f:
                f.write(b"\tNOP\n")
            page.load_file(other)
            replaced = True
        check(replaced and editor_text(driver) != mine[-1][1],
              "source %d: the %s replaced it" % (index, replace))
        check(page.element("offset").get_attribute("value") == "",
              "source %d: the %s comes with its own offset, none, not the source's" % (index,
                                                                                          replace))
    kept = {(r["name"], r["text"], r["offset"]) for r in workspace_records(driver) if r["edited"]}
    check(all(m in kept for m in mine), "the three edited sources are all kept: %r" % kept)
    # The last one replaced, one click away.
    try:
        back = page.element("set-aside-back")
        shown = back.is_displayed()
        if shown:
            back.click()
    except Exception:
        shown = False
    wait_for(driver, "return document.getElementById('filename').value === 'mine2.asm'", 5)
    text, name, _ = source_state(driver)
    check(shown and text == mine[2][1] and name == mine[2][0] and
          page.element("offset").get_attribute("value") == mine[2][2],
          "a button brings the last edited source back, with its name and offset: %r, %r"
          % (text, name))
    # Each of the three from the list, with its own text, name and offset.
    driver.execute_script("document.getElementById('workspace').open = true")
    for name, text, offset in mine:
        items = driver.find_elements(By.CSS_SELECTOR, '#workspace li[data-name="%s"] .open' % name)
        if items:
            items[0].click()
            wait_for(driver, "return document.getElementById('filename').value === arguments[0]",
                     5, name)
        check(items and source_state(driver)[:2] == [text, name] and
              page.element("offset").get_attribute("value") == offset,
              "%s comes back from the list, with its offset %s" % (name, offset))
    # Deleted (asked twice), it is gone from the list and from the browser.
    remove = driver.find_elements(By.CSS_SELECTOR,
                                  '#workspace li[data-name="mine0.asm"] .delete')
    if remove:
        remove[0].click()
        driver.find_element(By.CSS_SELECTOR, '#workspace li[data-name="mine0.asm"] .delete').click()
    gone = wait_for(driver, "return document.querySelector("
                    "'#workspace li[data-name=\"mine0.asm\"]') === null", 5)
    check(gone and all(r["name"] != "mine0.asm" for r in workspace_records(driver)),
          "a source deleted from the list is gone from the browser too")


def check_saves(page, made):
    """Saves wait for a pause in the typing; when the browser's storage is full nothing kept is
    dropped to make room, and the page says which source was not kept."""
    driver = page.driver
    page.load_file(os.path.join(made, "other.asm"))
    driver.execute_script(
        "window.sourceSaves = 0; const put = IDBObjectStore.prototype.put;"
        "IDBObjectStore.prototype.put = function (value, key) {"
        "  ++window.sourceSaves; return put.call(this, value, key); };")
    type_at_end(page, ["; " + "typed " * 5])
    time.sleep(1.5)
    saves = driver.execute_script("return window.sourceSaves")
    kept = current_record(driver)
    typed = editor_text(driver)
    check(1 <= saves <= 2 and kept is not None and kept["text"] == typed,
          "32 keys typed are saved once or twice, not at every key (%d saves)" % saves)

    # A store that holds the edited 2.9 MB source but not a 1.1 MB file besides. The browser's
    # refusal is stood in for: puts past 3.5 MB in all throw the QuotaExceededError that a full
    # storage gives (Chromium's quota override does not reach IndexedDB in a headless run).
    big = "".join("\tLDAA\t#%d\t; line %d\n" % (i % 256, i) for i in range(150000))[:2900000]
    replace_text(driver, big)
    time.sleep(1.5)
    edited = current_record(driver)
    check(edited is not None and edited["text"] == big, "the edited 2.9 MB source is kept")
    driver.execute_script(
        "const put = IDBObjectStore.prototype.put; window.realPut = put;"
        "const sizes = {[arguments[0]]: arguments[1]};"
        "IDBObjectStore.prototype.put = function (value, key) {"
        "  const size = value.bytes ? value.bytes.length : (value.text || '').length;"
        "  const others = Object.entries(sizes).filter(([id]) => id !== value.id)"
        "    .reduce((sum, [, n]) => sum + n, 0);"
        "  if (others + size > 3500000)"
        "    throw new DOMException('The storage is full.', 'QuotaExceededError');"
        "  sizes[value.id] = size; return put.call(this, value, key); };",
        edited["id"] if edited else "", len(big))
    try:
        file_path = os.path.join(made, "large_file.asm")
        with open(file_path, "wb") as f:
            f.write(("\tNOP\t; " + "x" * 60 + "\n").encode() * 16000)
        page.load_file(file_path)
        failed = wait_for(driver, "const n = document.getElementById('storage-note');"
                          "return !n.hidden && n.dataset.source === 'large_file.asm'", 10)
        records = workspace_records(driver)
        check(failed and "large_file.asm could not be kept" in page.text("storage-note"),
              "a save the full storage refuses names the source not kept: %r"
              % page.text("storage-note"))
        check(edited is not None and
              any(r["id"] == edited["id"] and r["text"] == big for r in records),
              "the full storage drops nothing kept: the edited source is still there")
    finally:
        driver.execute_script("IDBObjectStore.prototype.put = window.realPut")
    # With room again, the next change keeps the file, and the report goes.
    type_at_end(page, ["; again"])
    time.sleep(1)
    page.assemble()
    check(wait_for(driver, "return document.getElementById('storage-note').hidden", 5),
          "once there is room, the next save keeps the source and the report goes")


def check_two_tabs(page, made, url):
    """Two tabs editing one source: neither tab's work is overwritten in silence, both versions
    are kept, and the other tab is told."""
    driver = page.driver
    path = os.path.join(made, "shared_tabs.asm")
    with open(path, "wb") as f:
        f.write(b"\tNOP\n")
    page.load_file(path)
    type_at_end(page, ["; first"])
    time.sleep(1)
    first = driver.current_window_handle
    driver.switch_to.new_window("tab")
    Page(driver, url)
    second_text = editor_text(driver)
    check(second_text == "\tNOP\n; first", "a new tab shows the source last worked on: %r"
          % second_text)
    type_at_end(page, ["; second tab"])
    time.sleep(1)
    driver.switch_to.window(first)
    type_at_end(page, ["; first tab"])
    time.sleep(1.5)
    texts = sorted(r["text"] or "" for r in workspace_records(driver)
                   if r["name"] == "shared_tabs.asm" and r["edited"])
    check(texts == ["\tNOP\n; first; first tab", "\tNOP\n; first; second tab"],
          "both tabs' versions are kept: %r" % texts)
    told = driver.execute_script("const n = document.getElementById('tab-note');"
                                 "return n.hidden ? '' : n.textContent")
    check("another tab" in told, "the tab is told of the other tab's change: %r" % told)
    driver.switch_to.window(first)
    for handle in driver.window_handles:
        if handle != first:
            driver.switch_to.window(handle)
            driver.close()
    driver.switch_to.window(first)


# Installed before the page's scripts run: the assembler's worker is started from a script the
# page puts in a Blob; the watch puts before it a script that counts the assembler instances the
# worker makes and, asked by a message, keeps the memory of the last one from growing, so that
# a run needing more memory fails inside the module. The page's workers are kept in
# window.korvaWorkers.
WORKER_WATCH = """
self.korvaInstanceCount = 0;
let lastMemory = null;
let starvedMemory = null;
let refused = 0;
const realInstantiate = WebAssembly.instantiate;
WebAssembly.instantiate = async (...rest) => {
  const made = await realInstantiate(...rest);
  lastMemory = Object.values((made.instance || made).exports)
    .find((value) => value instanceof WebAssembly.Memory);
  ++self.korvaInstanceCount;
  return made;
};
const realGrow = WebAssembly.Memory.prototype.grow;
WebAssembly.Memory.prototype.grow = function (pages) {
  if (this === starvedMemory) {
    ++refused;
    throw new RangeError('WebAssembly.Memory.grow(): refused by the test');
  }
  return realGrow.call(this, pages);
};
self.addEventListener('message', (event) => {
  const ask = event.data && event.data.korvaTest;
  if (ask === undefined) return;
  event.stopImmediatePropagation();
  if (ask === 'starve') starvedMemory = lastMemory;
  self.postMessage({korvaTest: {instances: self.korvaInstanceCount, refused,
                                starved: starvedMemory !== null}});
});
"""
INSTANCE_WATCH = """
window.korvaWorkers = [];
const RealBlob = window.Blob;
window.Blob = function (parts, options) {
  if (options && options.type === 'text/javascript') parts = [%s].concat(parts);
  return new RealBlob(parts, options);
};
window.Blob.prototype = RealBlob.prototype;
const RealWorker = window.Worker;
window.Worker = function (url, options) {
  const worker = new RealWorker(url, options);
  window.korvaWorkers.push(worker);
  return worker;
};
""" % json.dumps(WORKER_WATCH)

# Asks the page's worker (through the watch) and returns its answer.
ASK_WORKER = """
const done = arguments[arguments.length - 1];
const worker = window.korvaWorkers[0];
const listen = (event) => {
  if (event.data && event.data.korvaTest !== undefined) {
    worker.removeEventListener('message', listen);
    done(event.data.korvaTest);
  }
};
worker.addEventListener('message', listen);
worker.postMessage({korvaTest: arguments[0]});
"""


def check_module_failure(page, korva, made, url, sources):
    """A run is made in the worker, without a long task in the page; a run that runs out of
    memory inside the module is reported, and the next run works with a fresh instance."""
    driver = page.driver
    watch = driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument",
                                   {"source": INSTANCE_WATCH})
    try:
        page = Page(driver, url)
        check_worker_runs(page, sources)
        time.sleep(1)  # no run under way
        driver.set_script_timeout(60)
        starved = driver.execute_async_script(ASK_WORKER, "starve")
        # 3 MB of comment lines: above the size where typing starts runs, and a listing far
        # larger than the memory the instance has.
        driver.execute_script(
            "const data = new DataTransfer();"
            "data.items.add(new File([';\\n'.repeat(1500000)], 'lines.asm'));"
            "document.getElementById('editor').dispatchEvent("
            "  new DragEvent('drop', {dataTransfer: data, bubbles: true, cancelable: true}));")
        wait_for(driver, "return document.getElementById('filename').value === 'lines.asm'", 30)
        driver.execute_script("document.getElementById('status').dataset.status = ''")
        page.element("assemble").click()
        reported = wait_for(driver, "return document.getElementById('status').dataset.status "
                            "=== 'failed'", 30)
        text = page.text("status")
        asked = driver.execute_async_script(ASK_WORKER, "count")
        check(starved["starved"] and asked["refused"] > 0 and reported and
              "failed inside the assembler" in text and "Aborted" in text,
              "a run that fails inside the module for want of memory is reported: %r" % text)
        good = os.path.join(made, "after", "after.asm")
        os.makedirs(os.path.dirname(good), exist_ok=True)
        with open(good, "wb") as f:
            f.write(b"START\tLDAA\t#1\n\tBRA\tSTART\n")
        try:
            status, _, _ = compare_with_native(page, korva, "the run after a failed one", good,
                                               "after.asm", ["after.asm"], made)
        except Exception as error:
            status = repr(error)
        check(status == 0 and driver.execute_async_script(ASK_WORKER, "count")["instances"] == 2,
              "the next run works, with a fresh instance (status %r)" % (status,))
    finally:
        driver.execute_cdp_cmd("Page.removeScriptToEvaluateOnNewDocument",
                               {"identifier": watch["identifier"]})


# Sources with an error behind long or non-ASCII lines: the error line must select its source
# line and bring it into view.
JUMP_CASES = [
    ("an error on line 19,204", "\tNOP\n" * 19203, "\tNOP\n" * 200),
    ("an error behind a line of 200 é", "; " + "é" * 200 + "\n\tNOP\n", "\tNOP\n"),
    ("an error behind a line of 100 emoji", "; " + "\U0001F600" * 100 + "\n", ""),
    ("an error behind a piece cut inside an é", ";" + "é" * 130 + "\n", "\tNOP\n"),
]


def check_jumps(page, made):
    driver = page.driver
    for what, before, after in JUMP_CASES:
        text = before + "\tJMP\tNOWHERE\n" + after
        path = os.path.join(made, "jump.asm")
        with open(path, "wb") as f:
            f.write(text.encode())
        page.load_file(path)
        status = page.assemble()
        driver.find_element(By.ID, "tab-listing").click()
        marked = driver.find_elements(By.CSS_SELECTOR, "#listing .error-line")
        check(status == 6 and len(marked) == 1, "%s: one error line" % what)
        if not marked:
            continue
        marked[0].click()
        time.sleep(0.2)
        # The line's place on the screen, beside the editor's scrolled area.
        start, end, line_top, line_bottom, top, bottom = driver.execute_script(
            "const v = " + VIEW + "; const s = v.state.selection.main;"
            "const at = v.coordsAtPos(s.from); const box = v.scrollDOM.getBoundingClientRect();"
            "return [s.from, s.to, at ? at.top : -1, at ? at.bottom : -1, box.top, box.bottom];")
        line_start = len(before.encode("utf-16-le")) // 2  # the editor counts UTF-16 units
        check(start == line_start and end == line_start + len("\tJMP\tNOWHERE"),
              "%s: the error line selects its source line (got %d to %d, not %d)"
              % (what, start, end, line_start))
        check(top <= line_top and line_bottom <= bottom,
              "%s: the selected line is in view (its top %.0f px, the view %d to %d px)"
              % (what, line_top, top, bottom))



def colour_of(driver, line, column, length):
    """The colour the editor draws the character at line (1-based) and column (0-based) in,
    and the text there; the line is scrolled into view first."""
    return driver.execute_script(
        "const v = " + VIEW + "; const l = v.state.doc.line(arguments[0]);"
        "v.dispatch({selection: {anchor: l.from}, scrollIntoView: true});"
        "let element = v.domAtPos(l.from).node;"
        "if (element.nodeType === 3) element = element.parentElement;"
        "element = element.closest('.cm-line');"
        "const walk = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);"
        "let at = 0; let node = null;"
        "while ((node = walk.nextNode()) !== null) {"
        "  if (at + node.length > arguments[1]) break;"
        "  at += node.length; }"
        "const part = node === null ? element : node.parentElement;"
        "return [getComputedStyle(part).color, part.textContent.slice(0, 40),"
        "        l.text.substr(arguments[1], arguments[2])];", line, column, length)


def scheme_colours(driver):
    """The colour each part of the language is drawn in, in the scheme in force."""
    return driver.execute_script(
        "const probe = document.createElement('span'); document.body.append(probe);"
        "const colours = {};"
        "for (const kind of ['comment', 'label', 'mnemonic', 'directive', 'number', 'string',"
        "                    'location', 'register', 'operator']) {"
        "  probe.style.color = 'var(--hl-' + kind + ')';"
        "  colours[kind] = getComputedStyle(probe).color; }"
        "probe.style.color = 'var(--text)'; colours.plain = getComputedStyle(probe).color;"
        "probe.remove(); return colours;")


# A source switching CPUs, and how each part of it is drawn: (line, text, kind). A mnemonic is
# one only on the CPUs whose instruction set has it (AIM: HD6301/03; IDIV: MC68HC11; BRSET0:
# HD6305); the MC68HC11 is in force before any CPU line.
HIGHLIGHT_SOURCE = (
    "START\tLDAA\t#$1F\t; first\n"      # 1
    "\tIDIV\n"                          # 2
    "\tAIM\n"                           # 3
    "\tCPU\t6301\n"                     # 4
    "\tAIM\t#%101,@17,X\n"              # 5
    "\tIDIV\n"                          # 6
    "\tCPU\t6305\n"                     # 7
    "\tBRSET0\t12,*-2\n"                # 8
    "\tAIM\n"                           # 9
    "\tcpu\t68hc11\n"                   # 10
    "Loop\tidiv\n"                      # 11
    "\tBRSET0\n"                        # 12
    "\tDB\t\"a;b\",'c'\t; table\n"      # 13
    "\tLDAA\t#'A'\n"                    # 14
    "; a whole line\n"                  # 15
)
HIGHLIGHT_CASES = [
    (1, "START", "label"), (1, "LDAA", "mnemonic"), (1, "$1F", "number"),
    (1, "; first", "comment"), (2, "IDIV", "mnemonic"), (3, "AIM", "plain"),
    (4, "CPU", "directive"), (5, "AIM", "mnemonic"), (5, "%101", "number"),
    (5, "@17", "number"), (5, "X", "register"), (6, "IDIV", "plain"), (8, "BRSET0", "mnemonic"),
    (8, "12", "number"), (8, "*", "location"), (9, "AIM", "plain"), (11, "Loop", "label"),
    (11, "idiv", "mnemonic"), (12, "BRSET0", "plain"), (13, "DB", "directive"),
    (13, "\"a;b\"", "string"), (13, "'c'", "string"), (13, "; table", "comment"),
    (14, "'A'", "string"), (15, "; a whole line", "comment"),
]


def check_highlighting(page, made, sources):
    driver = page.driver
    path = os.path.join(made, "colours.asm")
    with open(path, "wb") as f:
        f.write(HIGHLIGHT_SOURCE.encode())
    page.load_file(path)
    colours = scheme_colours(driver)
    check(len(set(colours.values())) == len(colours),
          "each part of the language has a colour of its own: %r" % colours)
    lines = HIGHLIGHT_SOURCE.split("\n")
    for line, text, kind in HIGHLIGHT_CASES:
        column = lines[line - 1].index(text)
        drawn, node_text, shown = colour_of(driver, line, column, len(text))
        check(shown == text and drawn == colours[kind],
              "line %d: %s is drawn as %s (%s, expected %s; %r)"
              % (line, text, kind, drawn, colours[kind], node_text))

    # A 36,000-line source: only what is in view is drawn, and the lines at its end are
    # highlighted as soon as they come into view.
    big = os.path.join(sources, "hc11_36k.asm")
    started = time.monotonic()
    page.load_file(big)
    drawn = driver.execute_script("return document.querySelectorAll('#editor .cm-line').length")
    shown_ms = (time.monotonic() - started) * 1000
    text = open(big, "rb").read().decode()
    big_lines = text.split("\n")
    check(len(big_lines) > 30000 and drawn < 500,
          "a source of %d lines: %d lines are drawn, not all" % (len(big_lines), drawn))
    last = max(i for i, l in enumerate(big_lines)
               if re.match(r"[A-Za-z0-9_]*\t(LDAA|STAA|JSR|BSR|RTS|BRA|BNE|BEQ|LDX)\b", l))
    mnemonic = re.match(r"[A-Za-z0-9_]*\t(\w+)", big_lines[last])
    started = time.monotonic()
    drawn_colour, node_text, shown = colour_of(driver, last + 1, mnemonic.start(1),
                                               len(mnemonic.group(1)))
    end_ms = (time.monotonic() - started) * 1000  # the lines are drawn as they come into view
    check(shown == mnemonic.group(1) and drawn_colour == colours["mnemonic"],
          "line %d of %d, at the end: %s is drawn as a mnemonic (%s)"
          % (last + 1, len(big_lines), shown, drawn_colour))
    print("highlighting: the 36,000-line source opened and drawn in %.0f ms, its line %d "
          "brought into view and drawn in %.0f ms" % (shown_ms, last + 1, end_ms))


# A source with errors, and the letters the lines get: a byte operand of 300 does not fit (V),
# a symbol no line defines is undefined (U).
ERROR_SOURCE = ("\tNOP\n"                 # 1
                "\tLDAA\t#300\n"          # 2  V
                "\tJMP\tNOWHERE\n"        # 3  U
                "\tNOP\n"                 # 4
                "\tNOP\n"                 # 5
                "\tLDX\tELSEWHERE\n"      # 6  U
                "\tNOP\n")                # 7
ERROR_LINES = {2: "V", 3: "U", 6: "U"}


def marked_lines(driver):
    """The editor's error lines: {line: (the letter in the gutter, the meaning shown beside the
    line)}, from every element of the page with a data-error-letter."""
    return {int(k): tuple(v) for k, v in driver.execute_script(
        "const v = " + VIEW + "; const found = {};"
        "for (const mark of document.querySelectorAll('[data-error-letter]')) {"
        "  const box = mark.getBoundingClientRect();"
        "  const block = v.lineBlockAtHeight(box.top + box.height / 2 - v.documentTop);"
        "  found[v.state.doc.lineAt(block.from).number] = [mark.dataset.errorLetter, ''];"
        "}"
        "for (const meaning of document.querySelectorAll('#editor .error-meaning')) {"
        "  const number = v.state.doc.lineAt(v.posAtDOM(meaning)).number;"
        "  if (meaning.checkVisibility() && found[number])"
        "    found[number][1] = meaning.textContent;"
        "}"
        "return found;").items()}


def selected_line(driver):
    return driver.execute_script(
        "const v = " + VIEW + "; const s = v.state.selection.main;"
        "const l = v.state.doc.lineAt(s.head);"
        "return s.from === l.from && s.to === l.to ? l.number : -s.head;")


def check_errors_in_editor(page, made):
    driver = page.driver
    path = os.path.join(made, "marked.asm")
    with open(path, "wb") as f:
        f.write(ERROR_SOURCE.encode())
    page.load_file(path)
    check(page.assemble() == 6, "the source with errors: status 6")
    marks = marked_lines(driver)
    meanings = {"V": "value does not fit", "U": "undefined"}
    check(sorted(marks) == sorted(ERROR_LINES) and
          all(marks[n][0] == letter and meanings[letter] in marks[n][1]
              for n, letter in ERROR_LINES.items()),
          "each error line has its letter in the gutter and its meaning beside it: %r" % marks)

    # F8 and Shift+F8 from line 1: to the next error and round the end; the same from the
    # results, outside the editor.
    driver.execute_script(VIEW + ".dispatch({selection: {anchor: 0}})")
    page.element("source").click()
    driver.execute_script(VIEW + ".dispatch({selection: {anchor: 0}})")
    visited = []
    editor = page.element("source")
    for shift in (False, False, False, False, True, True):
        keys = webdriver.ActionChains(driver)
        if shift:
            keys.key_down(Keys.SHIFT).send_keys(Keys.F8).key_up(Keys.SHIFT).perform()
        else:
            keys.send_keys(Keys.F8).perform()
        visited.append(selected_line(driver))
    check(visited == [2, 3, 6, 2, 6, 3],
          "F8 goes to the next error line, Shift+F8 to the previous one: %r" % visited)
    page.element("tab-console").click()
    webdriver.ActionChains(driver).send_keys(Keys.F8).perform()
    check(selected_line(driver) == 6 and driver.execute_script("return " + VIEW + ".hasFocus"),
          "F8 from outside the editor goes to the next error line in the editor")

    # Fixed by typing, the line loses its mark after the next run, made after a pause.
    driver.execute_script("document.getElementById('status').dataset.status = ''")
    editor.send_keys(Keys.HOME, Keys.SHIFT, Keys.END)
    editor.send_keys("\tLDX\t#0")
    ran = wait_for(driver, "return document.getElementById('status').dataset.status !== ''", 10)
    marks = marked_lines(driver)
    check(ran and sorted(marks) == [2, 3],
          "after typing, a run comes by itself and the fixed line loses its mark: %r" % marks)


# Notes when the next key goes down (window.keyAt) and when the status next shows a run's end
# (window.shownAt), the status emptied first.
WATCH_KEY_TO_RESULTS = (
    "document.getElementById('status').dataset.status = '';"
    "window.keyAt = 0; document.addEventListener('keydown', () =>"
    "  window.keyAt = performance.now(), {capture: true, once: true});"
    "new MutationObserver((changes, observer) => {"
    "  if (document.getElementById('status').dataset.status === '') return;"
    "  window.shownAt = performance.now(); observer.disconnect(); })"
    ".observe(document.getElementById('status'), {attributes: true,"
    "  attributeFilter: ['data-status']});")


def check_auto_runs(page, korva, made, sources):
    """Typing starts a run after a pause; on a large source it does not, and the page says so.
    The figures: a keystroke to the results, on 1,000 and on 36,000 lines, and Ctrl+Enter to the
    results on 108,000."""
    driver = page.driver
    source = "".join("\tLDAA\t#%d\n" % (i % 256) for i in range(999))
    path = os.path.join(made, "lines1000.asm")
    with open(path, "wb") as f:
        f.write(source.encode())
    page.load_file(path)
    page.assemble()
    driver.execute_script(WATCH_KEY_TO_RESULTS)
    type_at_end(page, ["\tNOP"])
    ran = wait_for(driver, "return document.getElementById('status').dataset.status !== ''", 10)
    hexfile, _ = page.download("download-hex")
    native = native_run(korva, (source + "\tNOP").encode(), "lines1000.asm", None)
    check(ran and hexfile == native[3],
          "a key typed, the run comes by itself and gives the command's HEX file")
    key_ms = driver.execute_script("return window.shownAt - window.keyAt")
    print("1,000 lines: a keystroke to the results in %.0f ms (a pause of 500 ms included)"
          % key_ms)

    # The benchmark's largest source: a keystroke, and the run comes after the pause.
    big = os.path.join(sources, "hc11_36k.asm")
    page.load_file(big)
    page.set_field("filename", "hc11_36k.asm")
    page.assemble()
    driver.execute_script(WATCH_KEY_TO_RESULTS)
    type_at_end(page, ["; typed"])
    ran = wait_for(driver, "return document.getElementById('status').dataset.status !== ''", 60)
    check(ran, "36,000 lines: a key typed, the run comes by itself")
    print("36,000 lines: a keystroke to the results in %.0f ms (a pause of 500 ms included)"
          % driver.execute_script("return window.shownAt - window.keyAt"))

    # Three times as large, above the size where typing starts runs.
    larger = os.path.join(made, "larger.asm")
    with open(larger, "wb") as f:
        f.write(open(big, "rb").read() * 3)
    page.load_file(larger)
    note = driver.execute_script("const n = document.getElementById('auto-note');"
                                 "return n.hidden ? '' : n.textContent")
    check("does not start runs" in note, "a large source: the page says typing does not start "
          "runs: %r" % note)
    driver.execute_script("document.getElementById('status').dataset.status = ''")
    type_at_end(page, ["; typed"])
    time.sleep(1.5)
    check(page.element("status").get_attribute("data-status") == "",
          "a large source: typing starts no run")
    driver.execute_script(WATCH_KEY_TO_RESULTS)
    page.element("source").send_keys(Keys.CONTROL, Keys.ENTER)
    ran = wait_for(driver, "return document.getElementById('status').dataset.status !== ''", 60)
    native = native_run(korva, open(larger, "rb").read() + b"; typed", "larger.asm", None)
    status = page.element("status").get_attribute("data-status")
    check(ran and status == str(native[0]),
          "a large source: Ctrl+Enter assembles it (status %s, the command's %d)"
          % (status, native[0]))
    print("108,000 lines: Ctrl+Enter to the results in %.0f ms"
          % driver.execute_script("return window.shownAt - window.keyAt"))


def check_worker_runs(page, sources):
    """The run is made in the assembler's worker: while it runs, the page's own thread is free
    (typing would not wait)."""
    driver = page.driver
    page.load_file(os.path.join(sources, "hc11_36k.asm"))
    page.assemble()  # and no run left to come after the pause
    time.sleep(0.5)
    driver.set_script_timeout(60)
    stalls, run_ms = driver.execute_async_script(
        "const done = arguments[arguments.length - 1]; const tasks = [];"
        "const observer = new PerformanceObserver((list) => tasks.push(...list.getEntries()));"
        "observer.observe({type: 'longtask'});"
        "const worker = window.korvaWorkers[0]; let answered = 0;"
        "const started = performance.now();"
        "worker.addEventListener('message', (event) => {"
        "  if (!answered && event.data.id !== undefined) answered = performance.now(); });"
        "document.getElementById('status').dataset.status = '';"
        "document.getElementById('assemble').click();"
        "const wait = () => {"
        "  if (document.getElementById('status').dataset.status === '')"
        "    return setTimeout(wait, 20);"
        "  setTimeout(() => { observer.disconnect();"
        "    done([tasks.filter((t) => t.startTime + t.duration < answered)"
        "               .map((t) => [Math.round(t.startTime - started),"
        "                            Math.round(t.duration)]), answered - started]); }, 100); };"
        "wait();")
    # Made in the page's own thread, the run would be one task at least as long as the run;
    # the page's own short tasks (a collection of garbage) may come meanwhile.
    check(run_ms > 50 and all(duration < run_ms for _, duration in stalls),
          "a run of %.0f ms made in the worker: no task in the page as long meanwhile "
          "(at ms, for ms: %r)" % (run_ms, stalls))


def axe_scan(driver, axe_source):
    """The violations of axe-core's rules, serious or critical, in the page as it is."""
    driver.set_script_timeout(120)
    driver.execute_script(axe_source)
    result = driver.execute_async_script(
        "const done = arguments[arguments.length - 1];"
        "axe.run(document, {resultTypes: ['violations']}).then((r) => done({"
        "  violations: r.violations"
        "    .filter((v) => v.impact === 'serious' || v.impact === 'critical')"
        "    .map((v) => v.id + ': ' + v.nodes.slice(0, 3).map((n) => n.target.join(' ') + ' '"
        "         + (n.failureSummary || '')).join('; ')),"
        "  contrastChecked: r.passes.concat(r.violations, r.incomplete)"
        "    .some((x) => x.id === 'color-contrast' && x.nodes.length > 0)}),"
        "  (e) => done({violations: ['axe failed: ' + e], contrastChecked: false}));")
    return result


def background_of(driver):
    return driver.execute_script(
        "return getComputedStyle(document.documentElement).backgroundColor")


def luminance(colour):
    r, g, b = [int(x) for x in re.findall(r"\d+", colour)[:3]]
    return (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255


def check_schemes(page, made, axe_source):
    """Light and dark as the system says, or as chosen (and kept); no serious or critical
    accessibility violation in either, colour contrast included, with errors and highlighting
    on show."""
    driver = page.driver
    path = os.path.join(made, "scheme.asm")
    with open(path, "wb") as f:
        f.write((HIGHLIGHT_SOURCE + ERROR_SOURCE).encode())
    page.load_file(path)
    page.assemble()
    page.element("tab-listing").click()
    for scheme in ("light", "dark"):
        driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {
            "features": [{"name": "prefers-color-scheme", "value": scheme}]})
        time.sleep(0.2)
        dark = luminance(background_of(driver)) < 0.3
        check(dark == (scheme == "dark"),
              "the system's %s scheme is followed (%s)" % (scheme, background_of(driver)))
        result = axe_scan(driver, axe_source)
        check(result["contrastChecked"] and result["violations"] == [],
              "axe-core, %s scheme: no serious or critical violation: %r"
              % (scheme, result["violations"]))
    # The switch: light chosen while the system is dark, kept for the next visit; then the
    # system's again.
    Select(page.element("theme")).select_by_value("light")
    light_chosen = luminance(background_of(driver)) > 0.7
    driver.refresh()
    WebDriverWait(driver, 30).until(
        lambda d: d.execute_script("return document.body.dataset.ready === 'true'"))
    kept = luminance(background_of(driver)) > 0.7
    Select(page.element("theme")).select_by_value("system")
    back = luminance(background_of(driver)) < 0.3
    check(light_chosen and kept and back,
          "the switch: light over the system's dark, kept for the next visit, then the "
          "system's again (%s, %s, %s)" % (light_chosen, kept, back))
    Select(page.element("theme")).select_by_value("dark")
    driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {
        "features": [{"name": "prefers-color-scheme", "value": "light"}]})
    check(luminance(background_of(driver)) < 0.3, "the switch: dark over the system's light")
    Select(page.element("theme")).select_by_value("system")


def check_editor_basics(page, made):
    """Line numbers, undo, search; a lone CR is no line break."""
    driver = page.driver
    path = os.path.join(made, "basics.asm")
    with open(path, "wb") as f:
        f.write(b"\tNOP\r\tNOP\n\tNOP\n")
    page.load_file(path)
    numbers = driver.execute_script(
        "return [...document.querySelectorAll('#editor .cm-lineNumbers .cm-gutterElement')]"
        ".filter((e) => e.checkVisibility({visibilityProperty: true}))"
        ".map((e) => e.textContent)")
    lines = driver.execute_script("return " + VIEW + ".state.doc.lines")
    check(lines == 3 and numbers[:3] == ["1", "2", "3"] and "4" not in numbers,
          "a lone CR is no line break: 3 lines, numbered 1 to 3 (%d; %r)" % (lines, numbers))
    before = editor_text(driver)
    type_at_end(page, ["\tRTS"])
    typed = editor_text(driver)
    page.element("source").send_keys(Keys.CONTROL, "z")
    undone = editor_text(driver)
    page.element("source").send_keys(Keys.CONTROL, Keys.SHIFT, "z")
    check(typed == before + "\tRTS" and undone == before and editor_text(driver) == typed,
          "Ctrl+Z undoes the typing, Ctrl+Shift+Z does it again")
    page.element("source").send_keys(Keys.CONTROL, "f")
    found = wait_for(driver, "return document.querySelector('#editor .cm-search') !== null", 5)
    if found:
        field = driver.find_element(By.CSS_SELECTOR, "#editor .cm-search input[name=search]")
        field.send_keys("RTS", Keys.ENTER)
    selection = driver.execute_script("const s = " + VIEW + ".state.selection.main;"
                                      "return [s.from, s.to]")
    check(found and selection == [typed.index("RTS"), typed.index("RTS") + 3],
          "Ctrl+F searches: RTS found and selected (%r)" % (selection,))
    webdriver.ActionChains(driver).send_keys(Keys.ESCAPE).perform()

    # Tab types a tab; Esc, then Tab, leaves the editor for the next field.
    page.element("source").click()
    text = editor_text(driver)
    webdriver.ActionChains(driver).send_keys(Keys.TAB).perform()
    tabbed = editor_text(driver)
    webdriver.ActionChains(driver).send_keys(Keys.ESCAPE).send_keys(Keys.TAB).perform()
    left = driver.execute_script("return !document.getElementById('editor')"
                                 ".contains(document.activeElement)")
    check(tabbed.count("\t") == text.count("\t") + 1 and editor_text(driver) == tabbed and left,
          "Tab types a tab; Esc, then Tab, leaves the editor")


def check_layout(page, korva, made):
    """On a 1,366-pixel-wide window the source shows 80 columns without wrapping (the results
    take the rest); the divider, moved, gives a 100-column listing line its whole width; long
    source lines wrap only when asked."""
    driver = page.driver
    size = driver.get_window_size()
    driver.set_window_size(1366, 768)
    try:
        driver.execute_script("localStorage.removeItem('korva.source-width')")
        page = Page(driver, driver.current_url)
        probe = b"\tNOP\t;" + b"x" * 40 + b"\n"
        native = native_run(korva, probe, "wide.asm", None)
        line = next(l for l in native[2].split(b"\r\n") if b"xxxx" in l)
        source = b"\tNOP\t;" + b"x" * (40 + 100 - len(line)) + b"\n" + b"y" * 80 + b"\n"
        listing = native_run(korva, source, "wide.asm", None)[2]
        widest = max(len(l) for l in listing.split(b"\r\n"))
        path = os.path.join(made, "wide.asm")
        with open(path, "wb") as f:
            f.write(source)
        page.load_file(path)
        page.assemble()
        inner, rows, client, scroll = driver.execute_script(
            "const v = " + VIEW + "; const line = v.state.doc.line(2);"
            "const top = v.coordsAtPos(line.from), end = v.coordsAtPos(line.to);"
            "return [window.innerWidth, Math.round((end.bottom - top.top) / v.defaultLineHeight),"
            "        v.scrollDOM.clientWidth,"
            "        end.right - v.scrollDOM.getBoundingClientRect().left];")
        check(rows == 1 and scroll <= client,
              "a %d-pixel-wide window: an 80-column source line shows whole and unwrapped "
              "(%d rows, its end at %.0f of %d pixels)" % (inner, rows, scroll, client))
        # The divider, moved to give the results the most room.
        divider = page.element("divider")
        divider.send_keys(Keys.HOME)
        page.element("tab-listing").click()
        client, scroll = driver.execute_script(
            "const p = document.getElementById('listing'); return [p.clientWidth, p.scrollWidth];")
        check(widest == 100 and scroll <= client,
              "the divider moved: a %d-column listing line without sideways scrolling (%d of %d "
              "pixels)" % (widest, scroll, client))
        divider.send_keys(Keys.END)
        wider = float((driver.execute_script(
            "return getComputedStyle(document.querySelector('main')).getPropertyValue("
            "'--source-width')") or "0").replace("px", ""))
        check(wider > 800, "End gives the source the most room (%.0f pixels)" % wider)
        driver.execute_script("localStorage.removeItem('korva.source-width')")
        # Long lines wrap only when asked.
        driver.execute_script(VIEW + ".dispatch({changes: {from: 0, insert: 'z'.repeat(400) + "
                              "'\\n'}})")
        page.element("wrap-lines").click()
        wrapped = driver.execute_script(
            "const v = " + VIEW + "; const line = v.state.doc.line(1);"
            "return Math.round((v.coordsAtPos(line.to).bottom - v.coordsAtPos(line.from).top)"
            " / v.defaultLineHeight);")
        page.element("wrap-lines").click()
        unwrapped = driver.execute_script(
            "const v = " + VIEW + "; const line = v.state.doc.line(1);"
            "return Math.round((v.coordsAtPos(line.to).bottom - v.coordsAtPos(line.from).top)"
            " / v.defaultLineHeight);")
        check(wrapped > 1 and unwrapped == 1,
              "asked to, the editor wraps a long source line (%d rows), else not" % wrapped)
    finally:
        driver.set_window_size(size["width"], size["height"])


def check_keys_and_choices(page, korva, made):
    """Ctrl+Enter assembles and edits nothing; the example list reloads the example it shows
    and names no example once a file is opened; the same file chosen again is read again; a
    typed source is named as a typed source; the HEX offset belongs to its source and takes
    $2000, 2000 and /H2000 alike, refusing what it cannot read."""
    driver = page.driver
    path = os.path.join(made, "keys.asm")
    with open(path, "wb") as f:
        f.write(b"\tNOP\n\tNOP\n\tJMP\tNOWHERE\n\tNOP\n")
    page.load_file(path)
    page.assemble()
    before = editor_text(driver)
    editor = page.element("source")
    driver.execute_script(VIEW + ".dispatch({selection: {anchor: 5}})")
    for _ in range(3):
        driver.execute_script("document.getElementById('status').dataset.status = ''")
        editor.send_keys(Keys.CONTROL, Keys.ENTER)
        wait_for(driver, "return document.getElementById('status').dataset.status !== ''", 10)
    check(editor_text(driver) == before and sorted(marked_lines(driver)) == [3],
          "Ctrl+Enter three times assembles and edits nothing: the error stays on line 3 (%r)"
          % sorted(marked_lines(driver)))

    # The example list: the same example again brings it back as it is; once a file is opened
    # the list names no example.
    choose_example(page, "hd6305_demo.asm")
    type_at_end(page, ["; changed"])
    choose_example(page, "hd6305_demo.asm")
    example = open(os.path.join(ROOT, "examples", "hd6305_demo.asm"), "rb").read()
    check(editor_text(driver).encode() == example,
          "the example chosen again is shown again as it is")
    page.load_file(path)
    check(page.element("examples").get_attribute("value") == "",
          "a file opened: the example list names no example")

    # The same file chosen again after it changed on disk is read again.
    with open(path, "wb") as f:
        f.write(b"\tNOP\t; changed on disk\n")
    driver.execute_script("document.getElementById('filename').value = 'x'")
    page.element("open-file").send_keys(path)
    wait_for(driver, "return document.getElementById('filename').value === 'keys.asm'", 10)
    check(editor_text(driver) == "\tNOP\t; changed on disk\n",
          "the same file chosen again is read again as it is on disk")

    # A typed source is named as one, not after the example before it.
    choose_example(page, "hc11_sci_echo.asm")
    type_new(page, "\tNOP\n")
    page.assemble()
    _, listing_name = page.download("download-prn")
    check(page.element("filename").get_attribute("value") == "prog.asm" and
          listing_name == "prog.prn",
          "a typed source is prog.asm, its listing prog.prn (%r)" % listing_name)

    # The offset: written three ways, the same HEX file as the command's /H2000.
    source = b"\tORG\t$0100\n\tDB\t1,2,3\n"
    offset_file = os.path.join(made, "offset.asm")
    with open(offset_file, "wb") as f:
        f.write(source)
    native = native_run(korva, source, "offset.asm", "/H2000")
    page.load_file(offset_file)
    for written in ("$2000", "2000", "/H2000", "/h2000", "0x2000"):
        page.set_field("offset", written)
        status = page.assemble()
        hexfile, _ = page.download("download-hex")
        check(status == 0 and hexfile == native[3],
              "the offset %s gives the command's /H2000 HEX file" % written)
    page.set_field("offset", "$20G0")
    driver.execute_script("document.getElementById('status').dataset.status = ''")
    page.element("assemble").click()
    wait_for(driver, "return document.getElementById('status').dataset.status !== ''")
    refused = driver.execute_script("const n = document.getElementById('offset-note');"
                                    "return [n.hidden ? '' : n.textContent,"
                                    "  document.getElementById('offset')"
                                    "    .getAttribute('aria-invalid')]")
    check(page.element("status").get_attribute("data-status") == "failed" and
          "$20G0" in refused[0] and refused[1] == "true" and
          page.download("download-hex") == (None, None),
          "an offset that is no hexadecimal number is refused, visibly: %r" % refused)
    page.set_field("offset", "2000")
    # The offset belongs to its source: an example comes with none, the source with its own.
    type_at_end(page, ["; mine"])
    time.sleep(0.6)
    choose_example(page, "hd6303_demo.asm")
    check(page.element("offset").get_attribute("value") == "",
          "an example comes with no offset, not the source's before it")
    page.element("set-aside-back").click()
    wait_for(driver, "return document.getElementById('filename').value === 'offset.asm'", 5)
    check(page.element("offset").get_attribute("value") == "2000",
          "back to the source, back to its own offset")


def check_stale_results(page, made, sources):
    """Results belong to the text shown: a new file clears them at once, and while typing no
    result of an older text is on show."""
    driver = page.driver
    path = os.path.join(made, "stale.asm")
    with open(path, "wb") as f:
        f.write(b"OLDNAME\tNOP\n\tJMP\tNOWHERE\n")
    page.load_file(path)
    page.assemble()
    larger = os.path.join(made, "larger.asm")
    page.load_file(larger)
    shown = driver.execute_script(
        "return [document.getElementById('status').dataset.status,"
        "  document.getElementById('download-prn').getAttribute('aria-disabled'),"
        "  document.getElementById('symbols').textContent.includes('OLDNAME'),"
        "  document.getElementById('listing').textContent.includes('NOWHERE'),"
        "  document.querySelectorAll('[data-error-letter]').length]")
    check(shown == ["", "true", False, False, 0],
          "a file over 2 MiB opened: the last run's status, symbols, listing, marks and "
          "downloads go at once: %r" % shown)

    # Typing: whenever a run's results are on show, they are of the text shown.
    page.load_file(path)
    page.assemble()
    driver.execute_script(
        "window.staleSeen = []; const v = " + VIEW + ";"
        "window.checkShown = () => {"
        "  if (document.getElementById('status').dataset.status === '') return;"
        "  const text = v.state.doc.toString();"
        "  for (const row of document.querySelectorAll('#symbols [data-name]'))"
        "    if (!text.includes(row.dataset.name)) window.staleSeen.push(row.dataset.name);"
        "};"
        "new MutationObserver(window.checkShown).observe(document.getElementById('symbols'),"
        "  {childList: true, subtree: true});")
    for index, word in enumerate(("NEWNAME", "OLDNAME") * 10):
        driver.execute_script(VIEW + ".dispatch({changes: {from: 0, to: 7, insert: arguments[0]}});"
                              "window.checkShown();", word)
        time.sleep(0.45 + 0.1 * (index % 3))
    time.sleep(1.5)
    seen = driver.execute_script("return window.staleSeen")
    text_number = driver.execute_script("return [document.body.dataset.text,"
                                        "  document.getElementById('status').dataset.text]")
    check(seen == [] and text_number[0] == text_number[1],
          "while typing, no symbol of an older text is shown (%r), and the run shown is of the "
          "text shown (%r)" % (seen, text_number))


def check_from_disk(driver, korva, site, examples):
    """index.html opened as a file: the assembler loads, the examples are there."""
    page = Page(driver, "file://" + os.path.abspath(os.path.join(site, "index.html")))
    Select(page.element("examples")).select_by_value("cpu_switch.asm")
    wait_for(driver, "return document.getElementById('filename').value === 'cpu_switch.asm'")
    status = page.assemble()
    hexfile, _ = page.download("download-hex")
    native = native_run(korva, open(os.path.join(examples, "cpu_switch.asm"), "rb").read(),
                        "cpu_switch.asm", None)
    check(status == native[0] and hexfile == native[3],
          "opened as a file, the page assembles an example as the command does (status %r)"
          % status)



def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--site", required=True)
    parser.add_argument("--korva", required=True)
    parser.add_argument("--cases", default=os.path.join(ROOT, "tests", "e2e", "cases"))
    parser.add_argument("--examples", default=os.path.join(ROOT, "examples"))
    parser.add_argument("--benchmark", action="store_true",
                        help="time the benchmark's largest source in the page and natively")
    parser.add_argument("--screenshot", help="where to save a picture of the page")
    parser.add_argument("--node-modules", help="the page's npm packages (axe-core)")
    parser.add_argument("--skipped",
                        help="a file that, when there, says why the site was not built")
    options = parser.parse_args()
    korva = os.path.abspath(options.korva)
    if options.skipped and os.path.exists(options.skipped):
        print("skipped: " + open(options.skipped).read().strip())
        sys.exit(77)
    axe_path = os.path.join(options.node_modules or "", "axe-core", "axe.min.js")
    if not os.path.exists(axe_path):
        print("skipped: axe-core is not installed (give --node-modules)")
        sys.exit(77)
    axe_source = open(axe_path).read()

    work = tempfile.mkdtemp()
    server = serve(os.path.abspath(options.site))
    url = "http://127.0.0.1:%d/index.html" % server.server_address[1]
    driver = start_browser(os.path.join(work, "profile"))
    try:
        page = Page(driver, url)
        print("page ready in %.0f ms (assembler loaded %.0f ms after navigation started)"
              % (page.load_seconds * 1000, page.ready_ms))

        # Every example, as the file the command would be given.
        for example in sorted(os.listdir(options.examples)):
            if example.endswith(".asm"):
                compare_with_native(page, korva, example, os.path.join(options.examples, example),
                                    example, [example], work)

        # Every end-to-end case with a source, but those about the console listing (which has
        # no meaning here) and about output files that cannot be written.
        for case in sorted(os.listdir(options.cases)):
            folder = os.path.join(options.cases, case)
            if not os.path.isdir(folder):
                continue
            arguments_file = os.path.join(folder, "args")
            arguments = (open(arguments_file).read().rstrip("\n").split("\n")
                         if os.path.exists(arguments_file) else ["source"])
            if not arguments or not arguments[0] or any(a.upper() == "/CON" for a in arguments):
                continue
            expected_status = int(open(os.path.join(folder, "expected.status")).read())
            argument = arguments[0]
            source = argument if "." in argument else argument + ".asm"
            source_path = os.path.join(folder, source)
            if expected_status in (3, 5, 8) or not os.path.isfile(source_path):
                continue
            compare_with_native(page, korva, "case " + case, source_path, argument, arguments, work)

        # A source with a NUL byte, and the names a download is saved under.
        made = os.path.join(work, "made")
        os.mkdir(made)
        nul_source = os.path.join(made, "nul.asm")
        with open(nul_source, "wb") as f:
            f.write(b"\tNOP\0junk\n\tNOP\n\tDB\t'\0',1\n")
        status, listing_name, hex_name = compare_with_native(
            page, korva, "a source with a NUL byte", nul_source, "nul.asm", ["nul.asm"], work)
        good_source = os.path.join(made, "good.asm")
        with open(good_source, "wb") as f:
            f.write(b"START\tLDAA\t#1\n\tBRA\tSTART\n")
        status, listing_name, hex_name = compare_with_native(
            page, korva, "a correct source", good_source, "good", ["good"], work)
        check(listing_name == "good.prn" and hex_name == "good.hex",
              "downloads are named good.prn and good.hex (got %s, %s)" % (listing_name, hex_name))

        # A typed source: the Tab key types a tab, the text is assembled as UTF-8.
        editor = page.element("source")
        replace_text(driver, "")
        page.set_field("filename", "typed.asm")
        page.set_field("offset", "")
        editor.send_keys("LOOP" + Keys.TAB + "BRA" + Keys.TAB + "LOOP" + Keys.ENTER +
                         Keys.TAB + "DB" + Keys.TAB + "'é'" + Keys.ENTER)
        typed = editor_text(driver)
        check(typed == "LOOP\tBRA\tLOOP\n\tDB\t'é'\n", "the Tab key types a tab: %r" % typed)
        status = page.assemble()
        listing, _ = page.download("download-prn")
        native = native_run(korva, typed.encode("utf-8"), "typed.asm", None)
        check(status == native[0] and listing is not None and
              DATE.sub(b"DATE", listing) == DATE.sub(b"DATE", native[2]),
              "a typed source is assembled as its UTF-8 bytes")

        # A file dropped on the editor is opened as its bytes; Ctrl+Enter assembles.
        driver.execute_script(
            "const data = new DataTransfer();"
            "data.items.add(new File([new Uint8Array([9, 78, 79, 80, 13, 10])], 'dropped.asm'));"
            "document.getElementById('editor').dispatchEvent("
            "  new DragEvent('drop', {dataTransfer: data, bubbles: true, cancelable: true}));")
        WebDriverWait(driver, 30).until(lambda d: d.execute_script(
            "return document.getElementById('filename').value === 'dropped.asm'"))
        driver.execute_script("document.getElementById('status').dataset.status = ''")
        page.element("source").send_keys(Keys.CONTROL, Keys.ENTER)
        WebDriverWait(driver, 30).until(lambda d: d.execute_script(
            "return document.getElementById('status').dataset.status !== ''"))
        hexfile, _ = page.download("download-hex")
        check(hexfile == b":0100000001FE\r\n:00000001FF\r\n",
              "a dropped file, assembled with Ctrl+Enter, gives its HEX file")

        # An error line leads to its source line.
        # A line of 302 characters is two line pieces, so the error is on piece 5 of line 4.
        error_text = "; errors\n; " + "x" * 300 + "\n\tNOP\n\tJMP\tNOWHERE\n\tNOP\n"
        error_source = os.path.join(made, "errors.asm")
        with open(error_source, "wb") as f:
            f.write(error_text.encode())
        page.load_file(error_source)
        check(page.assemble() == 6, "a source with an error line: status 6")
        driver.find_element(By.ID, "tab-listing").click()
        marked = driver.find_elements(By.CSS_SELECTOR, "#listing .error-line")
        check(len(marked) == 1 and marked[0].text.startswith("U0005")
              and "undefined" in marked[0].get_attribute("title"),
              "the error line is marked, with its letter explained")
        if marked:
            marked[0].click()
            start, end, focused = driver.execute_script(
                "const v = " + VIEW + "; const s = v.state.selection.main;"
                "return [s.from, s.to, v.hasFocus];")
            line_start = error_text.index("\tJMP")
            check(focused and start == line_start and end == line_start + len("\tJMP\tNOWHERE"),
                  "a click on the error line selects source line 4 (got %d to %d)" % (start, end))

        # The last source is kept in the browser for the next visit.
        driver.refresh()
        WebDriverWait(driver, 30).until(
            lambda d: d.execute_script("return document.body.dataset.ready === 'true'"))
        kept = driver.execute_script("return [" + TEXT + ","
                                     "document.getElementById('filename').value]")
        check(kept == [error_text, "errors.asm"],
              "the last source and its name are kept for the next visit: %r" % kept)

        sources = os.path.join(work, "bench")
        subprocess.run([sys.executable, os.path.join(ROOT, "bench", "generate.py"), sources],
                       check=True, stdout=subprocess.DEVNULL)
        for name, run in (
                ("the editor", lambda: check_editor_basics(page, made)),
                ("highlighting", lambda: check_highlighting(page, made, sources)),
                ("errors in the editor", lambda: check_errors_in_editor(page, made)),
                ("runs after a pause", lambda: check_auto_runs(page, korva, made, sources)),
                ("the layout", lambda: check_layout(page, korva, made)),
                ("keys and choices", lambda: check_keys_and_choices(page, korva, made)),
                ("colour schemes", lambda: check_schemes(page, made, axe_source)),
                ("bytes kept", lambda: check_bytes_kept_through_editing(page, korva, made)),
                ("error lines lead", lambda: check_jumps(page, made)),
                ("the workspace", lambda: check_workspace(page, made)),
                ("saves", lambda: check_saves(page, made)),
                ("two tabs", lambda: check_two_tabs(page, made, url)),
                ("stale results", lambda: check_stale_results(page, made, sources)),
                ("a failed module", lambda: check_module_failure(page, korva, made, url, sources)),
                ("from disk", lambda: check_from_disk(driver, korva, options.site,
                                                      options.examples))):
            try:
                run()
            except Exception as error:  # a missing element, a page that stopped answering
                check(False, "%s: %s" % (name, str(error).split("\n")[0]))
                if len(driver.window_handles) > 1:
                    for handle in driver.window_handles[1:]:
                        driver.switch_to.window(handle)
                        driver.close()
                    driver.switch_to.window(driver.window_handles[0])
                page = Page(driver, url)

        # The largest benchmark source: the page's assembly time beside the command's.
        if options.benchmark:
            page = Page(driver, url)
            big = os.path.join(sources, "hc11_36k.asm")
            page.load_file(big)
            page.set_field("filename", "hc11_36k.asm")
            times = []
            for _ in range(5):
                page.assemble()
                times.append(float(page.element("status").get_attribute("data-ms")))
            native_times = []
            big_copy = os.path.join(work, "hc11_36k.asm")
            shutil.copyfile(big, big_copy)
            for _ in range(5):
                started = time.perf_counter()
                subprocess.run([korva, "hc11_36k"], cwd=work, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL)
                native_times.append((time.perf_counter() - started) * 1000)
            page_ms, native_ms = sorted(times)[2], sorted(native_times)[2]
            print("hc11_36k: the page assembles it in %.1f ms, the command in %.1f ms (%.2fx)"
                  % (page_ms, native_ms, page_ms / native_ms))

        if options.screenshot:
            # The example that switches CPUs, with an error typed into it and shown in the
            # editor, on a window of 1,366 by 768 pixels in the light scheme.
            driver.set_window_size(1366, 768)
            driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {
                "features": [{"name": "prefers-color-scheme", "value": "light"}]})
            page = Page(driver, url)
            driver.execute_script("localStorage.clear(); sessionStorage.clear();"
                                  "indexedDB.deleteDatabase('korva')")
            page = Page(driver, url)
            page.load_file(os.path.join(options.examples, "cpu_switch.asm"))
            text = editor_text(driver)
            at = text.rindex("\n", 0, re.search(r"[ \t]CPU[ \t]+6305", text).start()) + 1
            driver.execute_script(VIEW + ".dispatch({changes: {from: arguments[0], insert:"
                                  " '\\tLDAA\\t#300\\n\\tBRA\\tNOWHERE\\n'}})", at)
            page.assemble()
            driver.find_element(By.ID, "tab-listing").click()
            webdriver.ActionChains(driver).send_keys(Keys.F8).perform()
            time.sleep(0.5)
            driver.save_screenshot(options.screenshot)
    finally:
        driver.quit()
        server.shutdown()
        shutil.rmtree(work, ignore_errors=True)

    print("%d passed, %d failed" % (len(passes), len(failures)))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()

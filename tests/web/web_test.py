#!/usr/bin/python3
"""The browser page in headless Chromium: for every example and every end-to-end case with a
source, the page must give the listing (the date aside), the HEX file, the console text and the
exit status that the native korva gives for the same file; an error line leads to its source
line; a download holds exactly the bytes; a source with a NUL byte and a typed source work.
Prints how long the page takes to be ready and to assemble the benchmark's largest source,
beside the native command (figures, not assertions).

    web_test.py --site SITE --korva KORVA [--cases DIR] [--examples DIR] [--benchmark]
                [--screenshot PNG]

Exits 77 (skipped) when Chromium, ChromeDriver or Selenium is missing.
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
    from selenium.webdriver.support.ui import WebDriverWait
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

def source_state(driver):
    return driver.execute_script(
        "const e = document.getElementById('source'), n = document.getElementById('source-note');"
        "return [e.value, document.getElementById('filename').value,"
        "        n === null || n.hidden ? '' : n.textContent];")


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
# carriage returns without a line feed). A CR LF may become LF; nothing else changes.
KEPT_BYTES_CASES = [
    ("Latin-1 with a lone CR", b'\tDB\t"\xe9"\r\n; \x80\x9f\r\n\tDB\t1\r;two\n', True, 1),
    ("UTF-8 with lone CRs", '\tDB\t"é"\n\tDB\t1\r;two\r\r\n'.encode(), False, 2),
    ("UTF-8 with a byte order mark", b'\xef\xbb\xbf\tNOP\n\tDB\t"\xc3\xa9"\n', False, 0),
    ("UTF-8 holding the CR mark itself", '\tDB\t"\u240d"\r;two\n'.encode(), True, 1),
    ("a NUL byte and a byte 26", b'\tDB\t1\0x\r\n\tDB\t"\xff"\n\x1a\tJUNK\n', True, 0),
]


def check_bytes_kept_through_editing(page, korva, made):
    driver = page.driver
    for what, original, single_byte, lone_returns in KEPT_BYTES_CASES:
        path = os.path.join(made, "kept.asm")
        with open(path, "wb") as f:
            f.write(original)
        page.load_file(path)
        text, _, note = source_state(driver)
        check(text.count("\u240d") == lone_returns and "\r" not in text and
              text.count("\n") == original.count(b"\n"),
              "%s: each lone CR shown as a mark, not as a line break: %r" % (what, text))
        check(("byte for byte" in note) == single_byte,
              "%s: the page says whether the file is shown byte for byte: %r" % (what, note))
        type_at_end(page, ["\tNOP", Keys.ENTER])
        status = page.assemble()
        listing, _ = page.download("download-prn")
        hexfile, _ = page.download("download-hex")
        edited = original.replace(b"\r\n", b"\n") + b"\tNOP\n"
        native = native_run(korva, edited, "kept.asm", None)
        check(status == native[0] and listing is not None and
              DATE.sub(b"DATE", listing) == DATE.sub(b"DATE", native[2]) and hexfile == native[3],
              "%s: edited, it is assembled as its own bytes (status %d, the command's %d)"
              % (what, status, native[0]))

    # The last one, shown byte for byte, is kept as such for the next visit.
    shown = source_state(driver)
    driver.refresh()
    WebDriverWait(driver, 30).until(
        lambda d: d.execute_script("return document.body.dataset.ready === 'true'"))
    status = page.assemble()
    listing, _ = page.download("download-prn")
    check(source_state(driver) == shown and status == native[0] and listing is not None and
          DATE.sub(b"DATE", listing) == DATE.sub(b"DATE", native[2]),
          "a source shown byte for byte is kept so, with its bytes, for the next visit")

    # A character with no byte in such a source is refused, not written in another encoding.
    type_at_end(page, ["; \u20ac", Keys.ENTER])
    driver.execute_script("document.getElementById('status').dataset.status = ''")
    page.element("assemble").click()
    wait_for(driver, "return document.getElementById('status').dataset.status !== ''")
    check(page.element("status").get_attribute("data-status") == "failed" and
          "\u20ac" in page.text("status") and page.download("download-hex") == (None, None),
          "a character with no byte in a byte-for-byte source is refused: %r"
          % page.text("status"))


def check_set_aside(page, made):
    """An edited source replaced by an example (ArrowDown on the list) or by an opened file is
    one click away, here and in the kept copy."""
    driver = page.driver
    page.set_field("filename", "mine.asm")
    driver.execute_script("const e = document.getElementById('source'); e.value = '';"
                          "e.dispatchEvent(new Event('input'));"
                          "document.getElementById('examples').value = '';")
    page.element("source").send_keys("MINE" + Keys.TAB + "NOP" + Keys.ENTER)
    mine = "MINE\tNOP\n"
    for replace in ("example", "file"):
        if replace == "example":
            examples = page.element("examples")
            examples.send_keys(Keys.ARROW_DOWN)
            examples.send_keys(Keys.ARROW_DOWN)
            replaced = wait_for(driver, "return document.getElementById('filename').value === "
                                "'hd6303_demo.asm'")
        else:
            other = os.path.join(made, "other.asm")
            with open(other, "wb") as f:
                f.write(b"\tNOP\n")
            page.load_file(other)
            replaced = True
        text, name, _ = source_state(driver)
        check(replaced and text != mine, "%s: the %s replaced the source" % (replace, replace))
        kept = driver.execute_script("return localStorage.getItem('korva.set-aside')")
        check(kept is not None and json.loads(kept).get("text") == mine,
              "%s: the edited source is kept aside in the browser too: %r" % (replace, kept))
        try:
            back = page.element("set-aside-back")
            shown = back.is_displayed()
            if shown:
                back.click()
        except Exception:
            shown = False
        check(shown, "%s: a button brings the edited source back" % replace)
        text, name, _ = source_state(driver)
        check(text == mine and name == "mine.asm",
              "%s: back to the edited source and its name: %r, %r" % (replace, text, name))
        check(driver.execute_script("const e = document.getElementById('set-aside');"
                                    "return e !== null && e.hidden"),
              "%s: nothing edited is left aside once back" % replace)


def check_saves(page):
    """Saves wait for a pause in the typing; a save that fails removes the older entry and
    says so."""
    driver = page.driver
    driver.execute_script(
        "window.sourceSaves = 0; const set = Storage.prototype.setItem;"
        "Storage.prototype.setItem = function (key, value) {"
        "  if (key === 'korva.source') ++window.sourceSaves;"
        "  return set.call(this, key, value); };")
    page.element("source").send_keys("; " + "typed " * 5)
    time.sleep(1.5)
    saves, kept = driver.execute_script("return [window.sourceSaves,"
                                        "JSON.parse(localStorage.getItem('korva.source')).text]")
    typed = driver.execute_script("return document.getElementById('source').value")
    check(1 <= saves <= 2 and kept == typed,
          "32 keys typed are saved once or twice, not at every key (%d saves)" % saves)

    # Fill the storage but for less than a kilobyte, then make the source larger than that.
    driver.execute_script(
        "let filler = '', size = 1 << 24;"
        "while (size >= 512) {"
        "  try { localStorage.setItem('filler', filler + 'x'.repeat(size)); filler += 'x'.repeat(size); }"
        "  catch (error) { size >>= 1; } }"
        "const e = document.getElementById('source');"
        "e.value = e.value + ';'.repeat(100000) + '\\n'; e.dispatchEvent(new Event('input'));")
    failed = wait_for(driver, "const n = document.getElementById('storage-note');"
                      "return n !== null && !n.hidden && n.textContent.includes('not come back')")
    stale = driver.execute_script("const kept = localStorage.getItem('korva.source');"
                                  "localStorage.removeItem('filler'); return kept;")
    check(failed, "a save that fails is reported in the page")
    check(stale is None, "a save that fails leaves no older source to come back")
    # With room again, the next run saves the source, and the report goes.
    page.assemble()
    again = driver.execute_script(
        "const n = document.getElementById('storage-note');"
        "return [JSON.parse(localStorage.getItem('korva.source') || 'null'),"
        "        n !== null && n.hidden]")
    check(again[0] is not None and (again[0].get("text") or "").endswith(";" * 100000 + "\n") and
          again[1], "once there is room, the next run keeps the source and the report goes")


# Installed before the page's scripts run: keeps a handle on each assembler instance the page
# makes, so that the test can fill an instance's memory.
INSTANCE_WATCH = """
window.korvaInstances = [];
window.korvaInstanceCount = 0;
let watchedCreate;
Object.defineProperty(window, 'createKorva', {configurable: true,
  get() { return watchedCreate; },
  set(create) {
    watchedCreate = (...rest) => create(...rest).then((module) => {
      window.korvaInstances.push(module); ++window.korvaInstanceCount; return module; });
  }});
"""


def check_module_failure(page, korva, made, url):
    """A run that runs out of memory inside the module is reported, and the next run works
    with a fresh instance."""
    driver = page.driver
    watch = driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument",
                                   {"source": INSTANCE_WATCH})
    try:
        page = Page(driver, url)
        # All of the instance's memory taken but 2 MB: room for the run's tables and its source,
        # not for the listing of 150,000 lines.
        filled = driver.execute_script(
            "const m = window.korvaInstances[0]; const room = m._malloc(2 << 20); let taken = 0;"
            "for (let size = 64 << 20; size >= 4096; size >>= 1)"
            "  while (m._malloc(size) !== 0) taken += size;"
            "m._free(room); window.korvaInstances = []; return taken;")
        driver.execute_script(
            "const data = new DataTransfer();"
            "data.items.add(new File([';\\n'.repeat(150000)], 'lines.asm'));"
            "document.getElementById('editor').dispatchEvent("
            "  new DragEvent('drop', {dataTransfer: data, bubbles: true, cancelable: true}));")
        wait_for(driver, "return document.getElementById('filename').value === 'lines.asm'", 30)
        driver.execute_script("document.getElementById('status').dataset.status = ''")
        page.element("assemble").click()
        reported = wait_for(driver, "return document.getElementById('status').dataset.status "
                            "=== 'failed'", 30)
        text = page.text("status")
        check(filled > 1 << 30 and reported and "failed inside the assembler" in text and
              "Aborted" in text, "a run that fails inside the module is reported: %r" % text)
        good = os.path.join(made, "after", "after.asm")
        os.makedirs(os.path.dirname(good), exist_ok=True)
        with open(good, "wb") as f:
            f.write(b"START\tLDAA\t#1\n\tBRA\tSTART\n")
        try:
            status, _, _ = compare_with_native(page, korva, "the run after a failed one", good,
                                               "after.asm", ["after.asm"], made)
        except Exception as error:
            status = repr(error)
        check(status == 0 and driver.execute_script("return window.korvaInstanceCount") == 2,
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
        # The line's place from the text area's own height: its lines are all alike here.
        start, end, top, height, padding, lines, view = driver.execute_script(
            "const e = document.getElementById('source'); const s = getComputedStyle(e);"
            "return [e.selectionStart, e.selectionEnd, e.scrollTop, e.scrollHeight,"
            "        parseFloat(s.paddingTop) + parseFloat(s.paddingBottom),"
            "        e.value.split('\\n').length - 1, e.clientHeight];")
        line_start = len(before.encode("utf-16-le")) // 2  # the text area counts UTF-16 units
        check(start == line_start and end == line_start + len("\tJMP\tNOWHERE"),
              "%s: the error line selects its source line (got %d to %d, not %d)"
              % (what, start, end, line_start))
        line_height = (height - padding) / lines
        line_top = padding / 2 + before.count("\n") * line_height
        check(top <= line_top and line_top + line_height <= top + view,
              "%s: the selected line is in view (its top %.0f px, the view %d to %d px)"
              % (what, line_top, top, top + view))



def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--site", required=True)
    parser.add_argument("--korva", required=True)
    parser.add_argument("--cases", default=os.path.join(ROOT, "tests", "e2e", "cases"))
    parser.add_argument("--examples", default=os.path.join(ROOT, "examples"))
    parser.add_argument("--benchmark", action="store_true",
                        help="time the benchmark's largest source in the page and natively")
    parser.add_argument("--screenshot", help="where to save a picture of the page")
    options = parser.parse_args()
    korva = os.path.abspath(options.korva)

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
        page.set_field("filename", "typed.asm")
        page.set_field("offset", "")
        editor = page.element("source")
        driver.execute_script("const e = document.getElementById('source'); e.value = '';"
                              "e.dispatchEvent(new Event('input'));")
        editor.send_keys("LOOP" + Keys.TAB + "BRA" + Keys.TAB + "LOOP" + Keys.ENTER +
                         Keys.TAB + "DB" + Keys.TAB + "'é'" + Keys.ENTER)
        typed = driver.execute_script("return document.getElementById('source').value")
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
                "const e = document.getElementById('source');"
                "return [e.selectionStart, e.selectionEnd, document.activeElement === e];")
            line_start = error_text.index("\tJMP")
            check(focused and start == line_start and end == line_start + len("\tJMP\tNOWHERE"),
                  "a click on the error line selects source line 4 (got %d to %d)" % (start, end))

        # The last source is kept in the browser for the next visit.
        driver.refresh()
        WebDriverWait(driver, 30).until(
            lambda d: d.execute_script("return document.body.dataset.ready === 'true'"))
        kept = driver.execute_script("return [document.getElementById('source').value,"
                                     "document.getElementById('filename').value]")
        check(kept == [error_text, "errors.asm"],
              "the last source and its name are kept for the next visit: %r" % kept)

        check_bytes_kept_through_editing(page, korva, made)
        check_jumps(page, made)
        check_set_aside(page, made)
        check_saves(page)
        check_module_failure(page, korva, made, url)

        # The largest benchmark source: the page's assembly time beside the command's.
        if options.benchmark:
            sources = os.path.join(work, "bench")
            subprocess.run([sys.executable, os.path.join(ROOT, "bench", "generate.py"), sources],
                           check=True, stdout=subprocess.DEVNULL)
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
            page.load_file(os.path.join(options.examples, "hc11_sci_echo.asm"))
            page.set_field("filename", "hc11_sci_echo.asm")
            page.assemble()
            driver.find_element(By.ID, "tab-listing").click()
            driver.save_screenshot(options.screenshot)
    finally:
        driver.quit()
        server.shutdown()
        shutil.rmtree(work, ignore_errors=True)

    print("%d passed, %d failed" % (len(passes), len(failures)))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()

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

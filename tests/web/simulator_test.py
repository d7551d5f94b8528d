#!/usr/bin/python3
"""The simulator in the browser page, in headless Chromium: each example stepped from its reset
vector, its registers, flags, cycles and current line after every step the same as those the
native korva-run gives after as many steps, and the cycles beside each line those the step
took; a small program worked out by hand from the data sheet's cycle counts, stepped, stepped
over a call and run to breakpoints, with the bytes each step changed marked in the memory view;
an endless loop stopped at its bound (a limit typed in, and the default of 10,000,000
instructions) and a run stopped by Stop, the page's own thread answering all the while; the
SCI's console echoing what is typed, as the examples' echo does; a breakpoint on a line
without an instruction, an edit that withdraws the program and a CPU chosen; no serious
accessibility violation with the memory view and the console in use; the page opened as a
file. Prints the simulated instructions per second in the page (a figure, not an assertion).

    simulator_test.py --site SITE --korva-run KORVA_RUN [--node-modules DIR] [--skipped FILE]
                      [--examples DIR] [--screenshot PNG]

DIR holds the page's npm packages: axe-core scans the debugger in use in both colour schemes.

Exits 77 (skipped) when Chromium, ChromeDriver or Selenium is missing, or when FILE is there
(it says why the site was not built).
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import web_test  # noqa: E402  (the page's test's helpers: the browser, the server, checks)
from web_test import VIEW, Page, check, replace_text, wait_for  # noqa: E402

from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support.ui import Select  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(HERE))
STEPS = 25  # steps compared in each example

# The page's debugger, its state and its registers as korva-run prints them.
DEBUGGER = "document.getElementById('debugger')"
STANDING = ("return " + DEBUGGER + ".dataset.state === 'ready' && " + DEBUGGER +
            ".dataset.running === 'false' && !document.getElementById('sim-step').disabled")


def state(driver):
    return driver.execute_script(
        "const d = " + DEBUGGER + ".dataset; const s = document.getElementById('sim-status');"
        "return {registers: document.getElementById('sim-registers').dataset.text,"
        " cycles: Number(d.cycles), steps: Number(d.steps), line: Number(d.line), pc: d.pc,"
        " cause: s.dataset.cause || '', status: s.textContent, rate: Number(d.rate || 0),"
        " commandSteps: Number(d.commandSteps || 0)};")


def current_line(driver):
    """The line the editor marks as the simulator's (0 for none)."""
    return driver.execute_script(
        "const v = " + VIEW + "; const e = v.dom.querySelector('.cm-current-line');"
        "return e === null ? 0 : v.state.doc.lineAt(v.posAtDOM(e)).number;")


def gutter_at(driver, gutter, number):
    """The text the gutter `gutter` (its class) shows beside line `number`, brought into view."""
    return driver.execute_script(
        "const v = " + VIEW + "; const line = v.state.doc.line(arguments[1]);"
        "v.dispatch({selection: {anchor: line.from}, scrollIntoView: true});"
        "v.requestMeasure(); const box = v.coordsAtPos(line.from);"
        "if (box === null) return null; const middle = (box.top + box.bottom) / 2;"
        "for (const e of v.dom.querySelectorAll('.' + arguments[0] + ' .cm-gutterElement')) {"
        "  const r = e.getBoundingClientRect();"
        "  if (r.height > 0 && r.top <= middle && middle < r.bottom) return e.textContent; }"
        "return '';", gutter, number)


def click_gutter(driver, number):
    """A click in the breakpoints' gutter beside line `number`."""
    driver.execute_script(
        "const v = " + VIEW + "; const line = v.state.doc.line(arguments[0]);"
        "v.dispatch({selection: {anchor: line.from}, scrollIntoView: true});", number)
    time.sleep(0.1)
    driver.execute_script(
        "const v = " + VIEW + "; const line = v.state.doc.line(arguments[0]);"
        "const box = v.coordsAtPos(line.from);"
        "const g = v.dom.querySelector('.cm-breakpoint-gutter').getBoundingClientRect();"
        "const x = g.left + g.width / 2, y = (box.top + box.bottom) / 2;"
        "document.elementFromPoint(x, y).dispatchEvent(new MouseEvent('mousedown',"
        "  {clientX: x, clientY: y, bubbles: true, button: 0}));", number)


def breakpoints(driver):
    """The breakpoints' marks shown: [(line, 'active' or 'inactive')]."""
    return driver.execute_script(
        "const v = " + VIEW + ";"
        "return Array.from(v.dom.querySelectorAll('.cm-breakpoint-gutter [data-breakpoint]'),"
        " (e) => { const r = e.getBoundingClientRect();"
        "  const block = v.lineBlockAtHeight(r.top + r.height / 2 - v.documentTop);"
        "  return [v.state.doc.lineAt(block.from).number, e.dataset.breakpoint]; });")


def memory_view(driver):
    """The memory view: {start, bytes: {address: value}, changed: [addresses], text}."""
    return driver.execute_script(
        "const cells = document.getElementById('memory-cells'); const bytes = {};"
        "const changed = [];"
        "for (const e of cells.querySelectorAll('[data-address]')) {"
        "  const a = parseInt(e.dataset.address, 16); bytes[a] = parseInt(e.textContent, 16);"
        "  if (e.classList.contains('changed')) changed.push(a); }"
        "return {start: cells.dataset.start, bytes, changed,"
        " text: document.getElementById('memory-changes').textContent};")


def command(page, name, seconds=60):
    """Clicks a command's button and waits until the simulator stands again."""
    page.driver.execute_script("document.getElementById('sim-status').dataset.cause = ''")
    page.element("sim-" + name).click()
    done = wait_for(page.driver, STANDING + " && document.getElementById('sim-status')"
                                            ".dataset.cause !== ''", seconds)
    check(done, "%s: the simulator stands again within %d s" % (name, seconds))
    return state(page.driver)


def wait_loaded(page, what):
    loaded = wait_for(page.driver, STANDING, 30)
    check(loaded, "%s: the program is loaded into the simulator" % what)
    return loaded


def open_example(page, name):
    page.driver.execute_script(DEBUGGER + ".dataset.state = 'none'")
    Select(page.element("examples")).select_by_value(name)
    return wait_loaded(page, name)


def type_source(page, text, what):
    page.driver.execute_script(DEBUGGER + ".dataset.state = 'none'")
    replace_text(page.driver, text)
    return wait_loaded(page, what)


def set_bound(page, text):
    page.driver.execute_script(
        "const e = document.getElementById('sim-bound'); e.value = arguments[0];"
        "e.dispatchEvent(new Event('input'));", text)


def korva_run(tool, source, *arguments):
    result = subprocess.run([tool, source] + list(arguments), stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, timeout=120)
    return result.stdout.decode("latin-1")


def native_after(tool, source, steps):
    """korva-run's registers line, cycles and line after `steps` steps from the reset vector."""
    out = korva_run(tool, source, "--steps", str(steps)).splitlines()
    registers = next(line for line in out if line.startswith("PC="))
    cycles = int(next(line for line in out if line.startswith("cycles ")).split()[1])
    where = re.search(r":(\d+)\) after", out[1])
    return registers, cycles, int(where.group(1)) if where else 0


def check_examples(page, options):
    """Each example stepped from its reset vector, step by step as korva-run steps it."""
    for name in sorted(os.listdir(options.examples)):
        if not name.endswith(".asm"):
            continue
        source = os.path.join(options.examples, name)
        if not open_example(page, name):
            continue
        first = korva_run(options.korva_run, source, "--steps", "1").splitlines()[0]
        chip = first.split(" from ")[0]
        status = state(page.driver)["status"]
        check(status.startswith(chip + ", from the reset vector at " + first.split(" at ")[1][:4]),
              "%s: the page starts on the chip and at the vector korva-run does (%r, %r)"
              % (name, status, first))
        vector, line = re.search(r" at ([0-9A-F]{4}) \(.*:(\d+)\)$", first).groups()
        now = state(page.driver)
        check((now["pc"], now["cycles"], now["line"], current_line(page.driver)) ==
              (vector, 0, int(line), int(line)),
              "%s: the state at the reset vector, its line marked: %r" % (name, now))
        trace = [t for t in korva_run(options.korva_run, source, "--trace", "--steps",
                                      str(STEPS)).splitlines()[1:STEPS + 1]]
        bad = []
        for step in range(1, STEPS + 1):
            before_line = now["line"]
            now = command(page, "step", 10)
            registers, cycles, line = native_after(options.korva_run, source, step)
            marked = current_line(page.driver)
            taken = int(re.search(r"\+(\d+) = \d+$", trace[step - 1]).group(1))
            # A wait, an interrupt's entry or a trap is no instruction of the line.
            instruction = not re.match(r"[0-9A-F]{4} +\d+  (interrupt|trap|waiting) ",
                                       trace[step - 1])
            shown = gutter_at(page.driver, "cm-cycles-gutter", before_line) \
                if before_line and instruction else str(taken)
            if (now["registers"], now["cycles"], now["line"], marked) != \
                    (registers, cycles, line, line) or shown != str(taken) or \
                    now["cause"] != "step":
                bad.append((step, now["registers"], registers, now["cycles"], cycles,
                            now["line"], marked, line, shown, taken))
        check(not bad, "%s: %d steps, each with korva-run's registers, flags, cycles and line, "
              "the line marked, the cycles beside the line stepped those it took: %r"
              % (name, STEPS, bad[:2]))


# A program worked out by hand: its addresses, and each instruction's cycles from the
# MC68HC11's data sheet.
HAND_SOURCE = (
    "\tORG\t$E000\n"          # 1
    "START\tLDS\t#$00FF\n"    # 2  E000  3 cycles
    "\tLDAA\t#$41\n"          # 3  E003  2
    "\tSTAA\t$40\n"           # 4  E005  3
    "\tLDX\t#$1234\n"         # 5  E007  3
    "\tSTX\t$50\n"            # 6  E00A  4
    "\tJSR\tSUB\n"            # 7  E00C  6
    "\tNOP\n"                 # 8  E00F  2
    "LOOP\tBRA\tLOOP\n"       # 9  E010  3
    "SUB\tINCA\n"             # 10 E012  2
    "\tSTAA\t$41\n"           # 11 E013  3
    "\tRTS\n"                 # 12 E015  5
    "; the reset vector\n"    # 13
    "\tORG\t$FFFE\n"          # 14
    "\tDW\tSTART\n")          # 15
HAND_CYCLES = {2: "3", 3: "2", 4: "3", 5: "3", 6: "4", 7: "6", 8: "2", 9: "3", 10: "2", 11: "3",
               12: "5", 1: "", 13: "", 14: "", 15: ""}


def registers_of(text):
    return dict(item.split("=") for item in text.split())


def lines_in_view(driver):
    """The first and the last line the editor shows, once it has drawn its next frames."""
    return driver.execute_async_script(
        "const done = arguments[arguments.length - 1]; const v = " + VIEW + ";"
        "requestAnimationFrame(() => requestAnimationFrame(() => {"
        "  const box = v.scrollDOM.getBoundingClientRect();"
        "  const at = (y) => v.state.doc.lineAt(v.lineBlockAtHeight(y - v.documentTop).from);"
        "  done([at(box.top + 1).number, at(box.bottom - 1).number]);"
        "}));")


def check_view_kept(page):
    """The editor is brought to the simulator's line when a source is opened and after a
    command, and left where it is when an edit's program is loaded: the typing goes on where it
    was."""
    driver = page.driver
    if not open_example(page, "hc11_sci_echo.asm"):
        return
    reset_line = state(driver)["line"]
    first, last = lines_in_view(driver)
    check(first <= reset_line <= last, "a source opened: its reset line %d is brought into view "
          "(lines %d to %d shown)" % (reset_line, first, last))
    driver.execute_script("const v = " + VIEW + "; v.dispatch({effects: "
                          "v.constructor.scrollIntoView(v.state.doc.length)})")
    lines_in_view(driver)
    driver.execute_script(DEBUGGER + ".dataset.state = 'none'")
    driver.execute_script("const v = " + VIEW + "; v.dispatch({changes: {from: v.state.doc.length,"
                          " insert: '\\n; typed at the end'}})")
    if not wait_loaded(page, "the echo example edited at its end"):
        return
    end = driver.execute_script("return " + VIEW + ".state.doc.lines")
    first, last = lines_in_view(driver)
    check(first <= end <= last and not first <= reset_line <= last,
          "the program of an edit is loaded without moving the editor: line %d, where the edit "
          "is, still shown (lines %d to %d shown)" % (end, first, last))
    command(page, "reset")
    first, last = lines_in_view(driver)
    check(first <= reset_line <= last, "Reset brings the reset line %d into view (lines %d to %d "
          "shown)" % (reset_line, first, last))


def check_accessible(page, what, tab):
    """No serious or critical violation of axe-core's rules with the tab `tab` shown, in the
    light and the dark scheme."""
    if page.axe_source is None:
        return
    driver = page.driver
    page.element(tab).click()
    for scheme in ("light", "dark"):
        driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {
            "features": [{"name": "prefers-color-scheme", "value": scheme}]})
        time.sleep(0.2)
        result = web_test.axe_scan(driver, page.axe_source)
        check(result["violations"] == [], "axe-core, %s, %s scheme: no serious or critical "
              "violation: %r" % (what, scheme, result["violations"]))
    driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": []})
    page.element("tab-console").click()


def check_hand_program(page):
    """Steps, a step over a call, breakpoints and bounds on the program worked out by hand."""
    driver = page.driver
    if not type_source(page, HAND_SOURCE, "the hand-worked program"):
        return
    shown = {line: gutter_at(driver, "cm-cycles-gutter", line) for line in HAND_CYCLES}
    check(shown == HAND_CYCLES, "each line's cycles beside it, none beside a line without an "
          "instruction: %r" % shown)
    page.set_field("memory-address", "0000")
    steps = [command(page, "step") for _ in range(3)]
    check([s["cycles"] for s in steps] == [3, 5, 8] and [s["line"] for s in steps] == [3, 4, 5],
          "three steps: 3, 5 and 8 cycles, at lines 3, 4 and 5: %r" % steps)
    view = memory_view(driver)
    check(view["start"] == "0000" and view["bytes"].get("64") == 0x41 and
          view["changed"] == [0x40] and "$0040" in view["text"],
          "STAA $40: the byte at 0040 holds $41 and is marked as changed: %r"
          % {k: view[k] for k in ("start", "changed", "text")})
    check(registers_of(steps[-1]["registers"])["A"] == "41", "A holds $41")
    steps = [command(page, "step") for _ in range(2)]
    view = memory_view(driver)
    check(steps[-1]["cycles"] == 15 and view["bytes"].get("80") == 0x12 and
          view["bytes"].get("81") == 0x34 and view["changed"] == [0x50, 0x51],
          "STX $50: 0050 and 0051 hold $12 $34, marked; 0040 no longer is: %r %r"
          % (steps[-1], view["changed"]))
    over = command(page, "over")
    view = memory_view(driver)
    check(over["line"] == 8 and over["cycles"] == 15 + 6 + 2 + 3 + 5 and
          registers_of(over["registers"])["A"] == "42" and
          registers_of(over["registers"])["SP"] == "00FF" and over["cause"] == "step" and
          over["status"].startswith("Stepped over to E00F (line 8)"),
          "Step over the JSR: the routine runs, back at line 8 after 31 cycles: %r" % over)
    check(view["changed"] == [0x41, 0xFE, 0xFF] and view["bytes"].get("254") == 0xE0 and
          view["bytes"].get("255") == 0x0F,
          "the step over changed 0041 and the return address E00F on the stack: %r"
          % view["changed"])

    # A breakpoint in the routine; a run from the reset stops before it.
    click_gutter(driver, 11)
    wait_for(driver, "return document.querySelectorAll('.cm-breakpoint-gutter "
                     "[data-breakpoint]').length === 1", 5)
    check(breakpoints(driver) == [[11, "active"]], "a click in the gutter sets a breakpoint "
          "on line 11: %r" % breakpoints(driver))
    reset = command(page, "reset")
    check((reset["cycles"], reset["steps"], reset["line"], reset["cause"]) == (0, 0, 2, "reset"),
          "Reset: back at the reset vector, no cycles: %r" % reset)
    stopped = command(page, "continue")
    check((stopped["cause"], stopped["line"], stopped["cycles"], stopped["steps"]) ==
          ("breakpoint", 11, 23, 7) and current_line(driver) == 11,
          "Continue stops before the breakpoint's instruction, after 7 instructions and 23 "
          "cycles, the line marked: %r" % stopped)
    # On from the breakpoint, into the endless loop, stopped at a bound typed in.
    set_bound(page, "1,000")
    bounded = command(page, "continue")
    check((bounded["cause"], bounded["steps"], bounded["cycles"], bounded["line"]) ==
          ("bound", 1007, 23 + 3 + 5 + 2 + 997 * 3, 9) and
          "after 1,000 instructions, the limit: the program does not stop by itself" in
          bounded["status"],
          "an endless loop stopped at its bound of 1,000 instructions: %r" % bounded)
    click_gutter(driver, 11)
    wait_for(driver, "return document.querySelectorAll('.cm-breakpoint-gutter "
                     "[data-breakpoint]').length === 0", 5)
    check(breakpoints(driver) == [], "a second click clears the breakpoint")
    # The default bound, from a run: the loop is stopped at 10,000,000 instructions.
    set_bound(page, "10000000")
    ran = command(page, "run", 120)
    check((ran["cause"], ran["steps"], ran["cycles"], ran["commandSteps"]) ==
          ("bound", 10000000, 23 + 3 + 5 + 2 + (10000000 - 10) * 3, 10000000),
          "Run: the endless loop stopped at the default bound of 10,000,000 instructions: %r"
          % ran)
    print("the page's simulator: 10,000,000 instructions in a run at %.1f million "
          "instructions per second" % (ran["rate"] / 1e6))

    # A run of no end that Stop ends; the page's thread answers all along.
    set_bound(page, "1000000000000")
    driver.execute_script(
        "window.korvaGaps = {last: performance.now(), most: 0};"
        "window.korvaGaps.timer = setInterval(() => { const now = performance.now();"
        " korvaGaps.most = Math.max(korvaGaps.most, now - korvaGaps.last);"
        " korvaGaps.last = now; }, 10);")
    driver.execute_script("document.getElementById('sim-status').dataset.cause = ''")
    page.element("sim-continue").click()
    time.sleep(2.5)
    running = state(driver)
    check(driver.execute_script("return " + DEBUGGER + ".dataset.running") == "true" and
          running["steps"] > ran["steps"],
          "Continue: the run goes on, its instructions counted as it goes: %r" % running)
    # When Stop is clicked, and when the page shows the run stopped, by the page's own clock.
    driver.execute_script(
        "const s = document.getElementById('sim-status'); window.korvaStop = {};"
        "new MutationObserver(() => { if (s.dataset.cause === 'stopped' && !korvaStop.answered)"
        " korvaStop.answered = performance.now(); }).observe(s, {attributes: true});"
        "korvaStop.asked = performance.now(); document.getElementById('sim-stop').click();")
    answered = wait_for(driver, "return document.getElementById('sim-status').dataset.cause === "
                                "'stopped'", 10)
    answer_ms = driver.execute_script(
        "return korvaStop.answered ? korvaStop.answered - korvaStop.asked : -1")
    gap = driver.execute_script("clearInterval(korvaGaps.timer); return korvaGaps.most")
    after = state(driver)
    time.sleep(0.3)
    check(answered and 0 <= answer_ms < 1000 and state(driver)["steps"] == after["steps"] and
          after["line"] == 9,
          "Stop ends the run within a frame (answered in %.0f ms), and nothing runs after it"
          % answer_ms)
    check(gap < 500, "the page's own thread answered all through the run (its longest pause "
          "%.0f ms)" % gap)
    print("the page's simulator: %s instructions in %.1f s of a run stopped by Stop: %.1f "
          "million instructions per second; Stop answered in %.0f ms, the page's longest "
          "pause %.0f ms" % (format(after["commandSteps"], ","),
                             after["commandSteps"] / max(after["rate"], 1), after["rate"] / 1e6,
                             answer_ms, gap))

    # A breakpoint on a line with no instruction stops nothing; an edit withdraws the program,
    # the breakpoints stay with their lines.
    click_gutter(driver, 13)
    wait_for(driver, "return document.querySelectorAll('.cm-breakpoint-gutter "
                     "[data-breakpoint]').length === 1", 5)
    check(breakpoints(driver) == [[13, "inactive"]],
          "a breakpoint on a comment line is shown inactive: %r" % breakpoints(driver))
    click_gutter(driver, 9)
    driver.execute_script(DEBUGGER + ".dataset.state = 'x'")
    driver.execute_script("const v = " + VIEW + "; v.dispatch({changes: {from: 0, insert: "
                          "'; moved down\\n'}});")
    withdrawn = driver.execute_script(
        "return [" + DEBUGGER + ".dataset.state, document.getElementById('sim-step').disabled,"
        " document.querySelectorAll('.cm-cycles-gutter [data-cycles]').length,"
        " document.querySelectorAll('.cm-current-line').length]")
    check(withdrawn == ["none", True, 0, 0],
          "an edit withdraws the program: no commands, no cycles, no current line: %r"
          % withdrawn)
    wait_loaded(page, "the edited program")
    check(sorted(breakpoints(driver)) == [[10, "active"], [14, "inactive"]],
          "the breakpoints moved with their lines: %r" % breakpoints(driver))
    set_bound(page, "10000000")
    hit = command(page, "run")
    check((hit["cause"], hit["line"]) == ("breakpoint", 10),
          "Run stops at the breakpoint on the loop's line: %r" % hit)

    check_accessible(page, "the memory view and the registers after a run", "tab-memory-map")

    # The CPU chosen: the same bytes on the HD6305, whose 8 KB repeat through the address space:
    # its reset vector at 1FFE is the program's FFFE, which leads to E000, that is 0000.
    Select(page.element("sim-chip")).select_by_value("2")
    wait_loaded(page, "the program on the HD6305")
    chosen = state(driver)
    check(chosen["status"].startswith("HD6305, from the reset vector at 0000") and
          chosen["registers"].startswith("PC=0000 A=00 X=00 SP=00FF CC="),
          "the CPU chosen: the program runs on the HD6305 from its own vector: %r" % chosen)
    Select(page.element("sim-chip")).select_by_value("-1")
    wait_loaded(page, "the program on its own CPU")


SCI_BANNER = "\r\nKORVA SCI echo, 9600 baud\r\n? help  # checksum  ! restart\r\n"


def sci_output(driver):
    return driver.execute_script("return document.getElementById('sci-output').korvaBytes")


def type_sci(page, text):
    field = page.element("sci-input")
    for part in re.split(r"(\n)", text):
        if part == "\n":
            field.send_keys("\ue007")  # Enter
        elif part:
            field.send_keys(part)


def check_sci(page, options):
    """The SCI's console: what is typed is received by the program, what it sends is shown."""
    driver = page.driver
    if not open_example(page, "hc11_sci_echo.asm"):
        return
    page.element("tab-sci").click()
    type_sci(page, "hi\n")
    waiting = wait_for(driver, "return document.getElementById('sci-pending').dataset.pending "
                               "=== '3'", 5)
    check(waiting, "typed before the run, three bytes wait to be received")
    set_bound(page, "10000000")
    command(page, "run")
    check(sci_output(driver) == SCI_BANNER + "hi\r\n",
          "hc11_sci_echo: the banner, then the line typed echoed: %r" % sci_output(driver))
    check(driver.execute_script("return document.getElementById('sci-output').textContent") ==
          SCI_BANNER.replace("\r\n", "\n") + "hi\n", "the console shows CR LF as a line end")
    type_sci(page, "ok\n")
    command(page, "continue")
    check(sci_output(driver) == SCI_BANNER + "hi\r\nok\r\n",
          "typed while it stands, received once it goes on: %r" % sci_output(driver))
    check_accessible(page, "the SCI's console in use", "tab-sci")
    page.element("tab-sci").click()

    # The HD6303's demo echoes each byte, against korva-run given the same bytes.
    if not open_example(page, "hd6303_demo.asm"):
        return
    type_sci(page, "aB")
    command(page, "run")
    native = korva_run(options.korva_run, os.path.join(options.examples, "hd6303_demo.asm"),
                       "--input", "aB", "--steps", "10000000").splitlines()[-1]
    check('SCI output: "%s"' % sci_output(driver) == native,
          "hd6303_demo: the SCI's output as korva-run's, given the same bytes: %r, %r"
          % (sci_output(driver), native))
    page.element("tab-console").click()


def check_from_file(driver, site):
    """The page opened as a file: the simulator loads and steps there too."""
    page = Page(driver, "file://" + os.path.join(site, "index.html"))
    if wait_loaded(page, "the page opened as a file"):
        stepped = command(page, "step")
        check(stepped["cause"] == "step" and stepped["steps"] == 1,
              "the page opened as a file steps: %r" % stepped)


def take_screenshot(page, path):
    """The echo example run to a breakpoint in the routine that takes a received byte, with
    "hi" and Enter typed, its memory shown, on a window of 1,366 by 768 pixels in the light
    scheme."""
    driver = page.driver
    driver.set_window_size(1366, 768)
    driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {
        "features": [{"name": "prefers-color-scheme", "value": "light"}]})
    if not open_example(page, "hc11_sci_echo.asm"):
        return
    text = driver.execute_script("return " + VIEW + ".state.doc.toString()").split("\n")
    line = next(i for i, t in enumerate(text) if t.startswith("GETBUF")) + 1
    click_gutter(driver, line)
    page.element("tab-sci").click()
    type_sci(page, "hi\n")
    command(page, "run")
    page.element("tab-memory-map").click()
    driver.execute_script(
        "const v = " + VIEW + "; const block = v.lineBlockAt(v.state.doc.line(arguments[0]).from);"
        "v.scrollDOM.scrollTop = block.top - v.scrollDOM.clientHeight / 2;"
        "window.scrollTo(0, 0)", line)
    time.sleep(0.5)
    driver.save_screenshot(path)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--site", required=True)
    parser.add_argument("--korva-run", dest="korva_run", required=True)
    parser.add_argument("--examples", default=os.path.join(ROOT, "examples"))
    parser.add_argument("--screenshot", help="where to save a picture of the simulator in use")
    parser.add_argument("--node-modules", help="the page's npm packages (axe-core; without "
                        "them the accessibility scans are left out)")
    parser.add_argument("--skipped",
                        help="a file that, when there, says why the site was not built")
    options = parser.parse_args()
    if options.skipped and os.path.exists(options.skipped):
        print("skipped: " + open(options.skipped).read().strip())
        sys.exit(77)
    options.korva_run = os.path.abspath(options.korva_run)
    site = os.path.abspath(options.site)
    axe_path = os.path.join(options.node_modules or "", "axe-core", "axe.min.js")
    axe_source = open(axe_path).read() if os.path.exists(axe_path) else None

    work = tempfile.mkdtemp()
    server = web_test.serve(site)
    url = "http://127.0.0.1:%d/index.html" % server.server_address[1]
    driver = web_test.start_browser(os.path.join(work, "profile"))
    try:
        page = Page(driver, url)
        page.axe_source = axe_source
        for name, run in (("the examples stepped", lambda: check_examples(page, options)),
                          ("the editor's view kept", lambda: check_view_kept(page)),
                          ("the program worked out by hand", lambda: check_hand_program(page)),
                          ("the SCI's console", lambda: check_sci(page, options)),
                          ("the page as a file", lambda: check_from_file(driver, site))):
            try:
                run()
            except Exception as error:  # a missing element, a page that stopped answering
                check(False, "%s: %s" % (name, str(error).split("\n")[0]))
                page = Page(driver, url)
                page.axe_source = axe_source
        if options.screenshot:
            take_screenshot(Page(driver, url), options.screenshot)
    finally:
        driver.quit()
        server.shutdown()
        shutil.rmtree(work, ignore_errors=True)

    print("%d passed, %d failed" % (len(web_test.passes), len(web_test.failures)))
    sys.exit(1 if web_test.failures else 0)


if __name__ == "__main__":
    main()

// The page's way into the simulator: one program at a time, assembled in memory from the
// source the page shows, run in commands (a step, a step over a call, a run until a stop) that
// the page's worker advances a bounded number of instructions at a time, so that it can look
// at its messages (Stop) in between. The state goes back as JSON, the memory as 64 KB.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "decode.h"
#include "program.h"
#include "run.h"
#include "simulator.h"

namespace {

using namespace korva::sim;

// How a call of korva_sim_advance ended.
enum Cause : int {
  kGoingOn = 0,     // its instructions are done, the command is not
  kStepDone = 1,    // the step (or the step over a call) is done
  kBreakpoint = 2,  // at a breakpoint, before its instruction
  kSwi = 3,         // at an SWI, before it
  kHalted = 4,      // STOP, an HD6305 illegal opcode, or a wait no interrupt can end
};

enum Command : int { kStep = 0, kStepOver = 1, kContinue = 2 };

struct Session {
  Program program;
  Chip chip = Chip::kMc68hc11;
  std::unique_ptr<Simulator> simulator;
  std::vector<std::uint16_t> breakpoints;
  std::vector<std::uint8_t> written = std::vector<std::uint8_t>(0x10000, 0);
  std::vector<std::uint8_t> before = std::vector<std::uint8_t>(0x10000, 0);
  std::vector<std::uint8_t> memory = std::vector<std::uint8_t>(0x10000, 0);
  std::uint64_t steps = 0;  // since the reset
  Command command = kStep;
  bool first = true;               // the command's first step is still to come
  std::uint16_t over_address = 0;  // a step over a call ends here, with SP back at over_sp
  std::uint16_t over_sp = 0;
  Op last_op = Op::kIllegal;
  std::uint64_t last_steps = 0;  // made by the last call of korva_sim_advance
};

std::unique_ptr<Session> g_session;
std::string g_text;

// The memory as the CPU sees it, the register block read without side effects.
void Snapshot(Session& session, std::vector<std::uint8_t>& into) {
  Simulator& s = *session.simulator;
  const std::uint16_t mask = s.address_mask();
  for (int address = 0; address < 0x10000; ++address) {
    into[address] = s.memory(static_cast<std::uint16_t>(address & mask));
  }
  const std::uint16_t base = s.on_chip().base();
  for (std::uint16_t i = 0; i < s.on_chip().size(); ++i) {
    into[static_cast<std::uint16_t>(base + i)] = s.Peek(static_cast<std::uint16_t>(base + i));
  }
}

void Fresh(Session& session) {
  session.simulator = std::make_unique<Simulator>(session.chip);
  session.program.Load(*session.simulator);
  session.simulator->Reset();
  session.simulator->MarkWrites(session.written.data());
  session.steps = 0;
  session.last_op = Op::kIllegal;
  session.first = true;
}

void AddNumber(std::string& out, const char* key, std::uint64_t value) {
  if (out.back() != '{' && out.back() != '[') out += ',';
  out += '"';
  out += key;
  out += "\":";
  out += std::to_string(value);
}

void AddText(std::string& out, const char* key, std::string_view text) {
  if (out.back() != '{') out += ',';
  out += '"';
  out += key;
  out += "\":\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) < 0x20) continue;
    out += c;
  }
  out += '"';
}

// One step of the command with no stop at its start: the breakpoint there, or the SWI, is what
// the command starts from.
RunOutcome StepPast(Session& session) {
  RunLimits limits;
  limits.max_steps = 1;
  limits.stop_at_swi = false;
  return Run(*session.simulator, limits);
}

}  // namespace

extern "C" {

// Assembles the `length` bytes at `source` as a source named `name`, and makes a fresh
// simulator of it: on the chip numbered `chip` (0 MC68HC11, 1 HD6301/HD6303, 2 HD6305), or
// with -1 on the chip its reset vector leads to. Returns 0, or 1 when the source has errors
// (korva_sim_message tells them).
EMSCRIPTEN_KEEPALIVE int korva_sim_load(const char* source, int length, const char* name,
                                        int chip) {
  g_session.reset();
  auto session = std::make_unique<Session>();
  std::string error;
  if (!AssembleProgram(std::string_view(source, static_cast<std::size_t>(length)), name,
                       session->program, error)) {
    g_text = error;
    return 1;
  }
  session->chip =
      chip >= 0 && chip < kChipCount ? static_cast<Chip>(chip) : ChipAtReset(session->program);
  Fresh(*session);
  g_session = std::move(session);
  g_text.clear();
  return 0;
}

EMSCRIPTEN_KEEPALIVE const char* korva_sim_message() { return g_text.c_str(); }

// The instruction lines with their cycles, as JSON: [[line, address, cycles], ...].
EMSCRIPTEN_KEEPALIVE const char* korva_sim_lines_json() {
  g_text = "[";
  if (g_session) {
    for (const LineCycles& line : CyclesOfLines(g_session->program)) {
      if (g_text.size() > 1) g_text += ',';
      g_text += '[' + std::to_string(line.line) + ',' + std::to_string(line.address) + ',' +
                std::to_string(line.cycles) + ']';
    }
  }
  g_text += ']';
  return g_text.c_str();
}

// A fresh start: memory cleared and the program loaded again, the registers from the reset
// vector, the cycles at 0. The bytes typed for the SCI that it has not received yet stay: they
// were typed for the program, not for one run of it.
EMSCRIPTEN_KEEPALIVE void korva_sim_reset() {
  if (!g_session) return;
  const std::deque<std::uint8_t> typed = std::move(g_session->simulator->on_chip().sci_input);
  Fresh(*g_session);
  g_session->simulator->on_chip().sci_input = typed;
}

// The addresses to stop at, before their instructions.
EMSCRIPTEN_KEEPALIVE void korva_sim_set_breakpoints(const std::uint16_t* addresses, int count) {
  if (!g_session) return;
  g_session->breakpoints.assign(addresses, addresses + count);
}

// Bytes for the SCI to receive, after those still waiting.
EMSCRIPTEN_KEEPALIVE void korva_sim_input(const std::uint8_t* bytes, int count) {
  if (!g_session) return;
  auto& input = g_session->simulator->on_chip().sci_input;
  input.insert(input.end(), bytes, bytes + count);
}

// What the SCI sent since the output was last taken, and its length; korva_sim_output_taken
// lets it go.
EMSCRIPTEN_KEEPALIVE const char* korva_sim_output() {
  return g_session ? g_session->simulator->on_chip().sci_output.data() : "";
}
EMSCRIPTEN_KEEPALIVE int korva_sim_output_length() {
  return g_session ? static_cast<int>(g_session->simulator->on_chip().sci_output.size()) : 0;
}
EMSCRIPTEN_KEEPALIVE void korva_sim_output_taken() {
  if (!g_session) return;
  g_session->simulator->on_chip().sci_output.clear();
  // Nothing shows the ports' writes here: they are let go as they come.
  g_session->simulator->on_chip().port_writes.clear();
}

// Starts a command: a step (0), a step over a call (1: a JSR or BSR runs until it returns,
// any other instruction is one step) or a run until a stop (2). The memory now is kept, to
// tell the bytes the command changes.
EMSCRIPTEN_KEEPALIVE void korva_sim_begin(int command) {
  if (!g_session) return;
  Session& session = *g_session;
  session.command = command == kStepOver ? kStepOver : command == kContinue ? kContinue : kStep;
  session.first = true;
  std::fill(session.written.begin(), session.written.end(), 0);
  Snapshot(session, session.before);
  if (session.command != kStepOver) return;
  Simulator& s = *session.simulator;
  const Op op = s.OperationAt(s.regs.pc);
  if (op != Op::kJsr && op != Op::kBsr) {
    session.command = kStep;
    return;
  }
  std::uint8_t opcode = s.Peek(s.regs.pc);
  const int page = PageOfPrefix(s.chip(), opcode);
  if (page != 0) opcode = s.Peek(static_cast<std::uint16_t>(s.regs.pc + 1));
  const int length = OpcodeMapOf(s.chip()).pages[page][opcode].length;
  session.over_address = static_cast<std::uint16_t>((s.regs.pc + length) & s.address_mask());
  session.over_sp = s.regs.sp;
}

// Goes on with the command for `count` instructions at most; returns how it ended (Cause).
EMSCRIPTEN_KEEPALIVE int korva_sim_advance(double count) {
  if (!g_session || count < 1) return kGoingOn;
  Session& session = *g_session;
  Simulator& s = *session.simulator;
  auto budget = static_cast<std::uint64_t>(count);
  session.last_steps = 0;
  auto account = [&](const RunOutcome& outcome) {
    session.steps += outcome.steps;
    session.last_steps += outcome.steps;
    budget -= std::min(budget, outcome.steps);
    if (outcome.steps != 0) session.last_op = outcome.last.op;
  };
  auto ended = [&](const RunOutcome& outcome) -> int {
    if (outcome.cause == StopCause::kHalted) return kHalted;
    if (outcome.cause == StopCause::kSwi) return kSwi;
    return -1;
  };
  if (session.first) {
    session.first = false;
    const RunOutcome outcome = StepPast(session);
    account(outcome);
    if (const int cause = ended(outcome); cause >= 0) return cause;
    if (session.command == kStep) return kStepDone;
  }
  while (budget > 0) {
    RunLimits limits;
    limits.max_steps = budget;
    limits.stop_at = session.breakpoints;
    if (session.command == kStepOver) limits.stop_at.push_back(session.over_address);
    const RunOutcome outcome = Run(s, limits);
    account(outcome);
    if (const int cause = ended(outcome); cause >= 0) return cause;
    if (outcome.cause != StopCause::kAddress) return kGoingOn;
    const bool breakpoint = std::find(session.breakpoints.begin(), session.breakpoints.end(),
                                      s.regs.pc) != session.breakpoints.end();
    if (session.command == kStepOver && s.regs.pc == session.over_address &&
        s.regs.sp == session.over_sp) {
      return kStepDone;
    }
    if (breakpoint) return kBreakpoint;
    // The call's return address, reached deeper in the stack: the call goes on.
    if (budget == 0) return kGoingOn;
    const RunOutcome past = StepPast(session);
    account(past);
    if (const int cause = ended(past); cause >= 0) return cause;
  }
  return kGoingOn;
}

// The instructions the last call of korva_sim_advance made.
EMSCRIPTEN_KEEPALIVE double korva_sim_last_steps() {
  return g_session ? static_cast<double>(g_session->last_steps) : 0;
}

// The state as JSON: {chip, pc, a, b, x, y, sp, ccr, cycles, steps, line, mnemonic, op,
// pending, changed: [addresses], changedCount}; "changed" holds the addresses (up to 256) the
// command wrote whose bytes now differ from those at its start.
EMSCRIPTEN_KEEPALIVE const char* korva_sim_state_json() {
  g_text = "{";
  if (!g_session) {
    g_text += '}';
    return g_text.c_str();
  }
  Session& session = *g_session;
  Simulator& s = *session.simulator;
  AddText(g_text, "chip", ChipName(s.chip()));
  AddNumber(g_text, "chipNumber", static_cast<int>(s.chip()));
  AddNumber(g_text, "pc", s.regs.pc);
  AddNumber(g_text, "a", s.regs.a);
  AddNumber(g_text, "b", s.regs.b);
  AddNumber(g_text, "x", s.regs.x);
  AddNumber(g_text, "y", s.regs.y);
  AddNumber(g_text, "sp", s.regs.sp);
  AddNumber(g_text, "ccr", s.regs.ccr);
  AddNumber(g_text, "cycles", s.cycles);
  AddNumber(g_text, "steps", session.steps);
  AddNumber(g_text, "line", session.program.LineAt(s.regs.pc));
  AddText(g_text, "mnemonic", s.MnemonicAt(s.regs.pc));
  AddText(g_text, "lastOp",
          session.last_op == Op::kStop      ? "STOP"
          : session.last_op == Op::kIllegal ? "illegal"
                                            : "");
  AddNumber(g_text, "pending", s.on_chip().sci_input.size());
  Snapshot(session, session.memory);
  g_text += ",\"changed\":[";
  int changed = 0;
  for (int address = 0; address < 0x10000; ++address) {
    if (session.written[address] == 0 || session.memory[address] == session.before[address]) {
      continue;
    }
    if (changed < 256) {
      if (changed != 0) g_text += ',';
      g_text += std::to_string(address);
    }
    ++changed;
  }
  g_text += ']';
  AddNumber(g_text, "changedCount", static_cast<std::uint64_t>(changed));
  g_text += '}';
  return g_text.c_str();
}

// The memory as the last state read it (64 KB; the HD6305's 8 KB repeat through it).
EMSCRIPTEN_KEEPALIVE const std::uint8_t* korva_sim_memory() {
  return g_session ? g_session->memory.data() : nullptr;
}

}  // extern "C"

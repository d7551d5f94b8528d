// The simulator where the vectors made against MAME cannot reach: the opcode maps against the
// cycle table, waits, interrupts from the on-chip parts, traps, STOP, and programs read from a
// HEX text or assembled in memory with their lines.
#include "simulator.h"

#include <gtest/gtest.h>

#include <string>

#include "cycles.h"
#include "decode.h"
#include "operations.h"
#include "program.h"
#include "run.h"

namespace korva::sim {
namespace {

constexpr Chip kChips[] = {Chip::kMc68hc11, Chip::kHd6301, Chip::kHd6305};

// Every instruction of the tables has an operation and cycles, and an opcode that no table
// holds has none: a table that gains an instruction fails here first.
TEST(OpcodeMapTest, EveryInstructionHasAnOperationAndCycles) {
  for (Chip chip : kChips) {
    const OpcodeMap& map = OpcodeMapOf(chip);
    for (int page = 0; page < kPageCount; ++page) {
      for (int opcode = 0; opcode < 256; ++opcode) {
        const DecodedOpcode& d = map.pages[page][opcode];
        const int cycles = CyclesOf(chip, page, static_cast<std::uint8_t>(opcode));
        if (d.mnemonic.empty()) {
          EXPECT_EQ(cycles, 0) << ChipName(chip) << " page " << page << " opcode " << opcode;
          continue;
        }
        EXPECT_NE(OperationOf(chip, d.mnemonic).op, Op::kIllegal)
            << ChipName(chip) << " " << d.mnemonic;
        EXPECT_GT(cycles, 0) << ChipName(chip) << " " << d.mnemonic;
      }
    }
  }
}

// A few opcodes from the data sheets' maps, decoded: mnemonic, addressing and length.
TEST(OpcodeMapTest, DecodesTheDataSheetsForms) {
  struct Case {
    Chip chip;
    int page;
    std::uint8_t opcode;
    std::string_view mnemonic;
    Addressing addressing;
    int length;
  };
  const Case cases[] = {
      {Chip::kMc68hc11, 1, 0xA6, "LDAA", Addressing::kIndexedY, 3},
      {Chip::kMc68hc11, 3, 0xEE, "LDX", Addressing::kIndexedY, 3},
      {Chip::kMc68hc11, 0, 0x1E, "BRSET", Addressing::kIndexedX, 4},
      {Chip::kMc68hc11, 2, 0x83, "CPD", Addressing::kImmediate16, 4},
      {Chip::kHd6301, 0, 0x71, "AIM", Addressing::kDirect, 3},
      {Chip::kHd6301, 0, 0x18, "XGDX", Addressing::kInherent, 1},
      {Chip::kHd6305, 0, 0xD6, "LDA", Addressing::kIndexedX16, 3},
      {Chip::kHd6305, 0, 0x0F, "BRCLR7", Addressing::kDirect, 3},
  };
  for (const Case& c : cases) {
    const DecodedOpcode& d = OpcodeMapOf(c.chip).pages[c.page][c.opcode];
    EXPECT_EQ(d.mnemonic, c.mnemonic);
    EXPECT_EQ(d.addressing, c.addressing) << c.mnemonic;
    EXPECT_EQ(d.length, c.length) << c.mnemonic;
  }
}

Simulator WithCode(Chip chip, std::uint16_t at, std::initializer_list<std::uint8_t> code) {
  Simulator s(chip);
  std::uint16_t address = at;
  for (std::uint8_t byte : code) s.memory(address++) = byte;
  s.regs.pc = at;
  return s;
}

// IDIV and FDIV by zero: the quotient FFFF and C set, as the MC68HC11 reference manual says.
TEST(SimulatorTest, DivisionByZeroSetsCarry) {
  for (std::uint8_t opcode : {std::uint8_t{0x02}, std::uint8_t{0x03}}) {
    Simulator s = WithCode(Chip::kMc68hc11, 0x0100, {opcode});
    s.regs.set_d(0x1234);
    s.regs.x = 0;
    s.Execute();
    EXPECT_EQ(s.regs.x, 0xFFFF);
    EXPECT_TRUE(s.regs.ccr & kFlagC);
    EXPECT_EQ(s.cycles, 41u);
  }
}

// STOP is a NOP while S is set; with S clear the clocks stop.
TEST(SimulatorTest, StopHaltsOnlyWithSClear) {
  Simulator s = WithCode(Chip::kMc68hc11, 0x0100, {0xCF, 0xCF});
  s.regs.ccr = kFlagS;
  EXPECT_EQ(s.Execute().kind, StepKind::kInstruction);
  s.regs.ccr = 0;
  EXPECT_EQ(s.Execute().kind, StepKind::kHalted);
}

// An instruction fetched from the HD6301's registers (0000-001F) takes the TRAP, which stacks
// the address it was fetched from.
TEST(SimulatorTest, Hd6301AddressTrap) {
  Simulator s(Chip::kHd6301);
  s.memory(0xFFEE) = 0xE1;
  s.memory(0xFFEF) = 0x23;
  s.regs.pc = 0x0010;
  s.regs.sp = 0x00FF;
  const Step step = s.Execute();
  EXPECT_EQ(step.kind, StepKind::kTrap);
  EXPECT_EQ(s.regs.pc, 0xE123);
  EXPECT_EQ(s.memory(0x00FF), 0x10);  // the PC's low byte first
  EXPECT_EQ(s.memory(0x00FE), 0x00);
  EXPECT_EQ(s.regs.sp, 0x00F8);
  EXPECT_TRUE(s.regs.ccr & kFlagI);
}

// WAI stacks the registers and waits; the output compare ends the wait at its count, and the
// interrupt is taken without stacking again.
TEST(SimulatorTest, Hd6301OutputCompareEndsWai) {
  // OCR = 0100, EOCI on, then WAI with the mask clear.
  Simulator s = WithCode(Chip::kHd6301, 0xE000,
                         {0xCC, 0x01, 0x00, 0xDD, 0x0B, 0x86, 0x08, 0x97, 0x08, 0x0E, 0x3E});
  s.memory(0xFFF4) = 0xE1;  // the output compare's vector
  s.memory(0xFFF5) = 0x00;
  s.regs.sp = 0x00FF;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(s.Execute().kind, StepKind::kInstruction);
  EXPECT_EQ(s.Execute().kind, StepKind::kInstruction);  // WAI
  EXPECT_EQ(s.regs.sp, 0x00F8);
  EXPECT_EQ(s.Execute().kind, StepKind::kWaiting);
  EXPECT_EQ(s.cycles, 0x0100u);  // the counter counts E cycles from 0
  const Step interrupt = s.Execute();
  EXPECT_EQ(interrupt.kind, StepKind::kInterrupt);
  EXPECT_EQ(s.regs.pc, 0xE100);
  EXPECT_EQ(s.regs.sp, 0x00F8);
  EXPECT_EQ(s.memory(0x00FF), 0x0B);  // the return address after WAI
}

// A wait with the interrupts masked, or none enabled, never ends.
TEST(SimulatorTest, WaitWithoutAnInterruptHalts) {
  Simulator s = WithCode(Chip::kHd6305, 0x0100, {0x9B, 0x8F});  // SEI, WAIT
  s.Execute();
  s.Execute();  // WAIT clears the mask, but no interrupt is enabled
  EXPECT_EQ(s.Execute().kind, StepKind::kHalted);
}

// The HD6305's timer counts down from TDR; at 0 it requests the timer interrupt, taken once
// unmasked. Its stack pointer keeps its top bits: six bits below 00FF.
TEST(SimulatorTest, Hd6305TimerInterrupt) {
  // LDA #$10, STA TDR, BCLR6 TCR (unmask), CLI, BRA *
  Simulator s =
      WithCode(Chip::kHd6305, 0x0100, {0xA6, 0x10, 0xB7, 0x08, 0x1D, 0x09, 0x9A, 0x20, 0xFE});
  s.memory(0x1FF8) = 0x02;
  s.memory(0x1FF9) = 0x00;
  s.regs.sp = 0xC1;
  RunLimits limits;
  limits.stop_at = {0x0200};
  limits.max_steps = 100;
  const RunOutcome outcome = sim::Run(s, limits);
  EXPECT_EQ(outcome.cause, StopCause::kAddress);
  EXPECT_EQ(s.regs.sp, 0xFC);  // five bytes pushed from C1, wrapping to FF
  EXPECT_GE(s.cycles, 16u + 9);
}

// While a map is given, each address a step writes is marked in it, the register block's too;
// reads mark nothing.
TEST(SimulatorTest, MarksTheAddressesWritten) {
  // LDAA $40; STAA $41; STD $1010 (TOC1 in the register block); PSHA with SP=0080.
  Simulator s = WithCode(Chip::kMc68hc11, 0xE000, {0x96, 0x40, 0x97, 0x41, 0xFD, 0x10, 0x10, 0x36});
  s.regs.sp = 0x0080;
  std::vector<std::uint8_t> written(0x10000, 0);
  s.MarkWrites(written.data());
  for (int i = 0; i < 4; ++i) s.Execute();
  std::vector<std::uint16_t> marked;
  for (int address = 0; address < 0x10000; ++address) {
    if (written[address] != 0) marked.push_back(static_cast<std::uint16_t>(address));
  }
  EXPECT_EQ(marked, (std::vector<std::uint16_t>{0x0041, 0x0080, 0x1010, 0x1011}));
  s.MarkWrites(nullptr);
  s.regs.pc = 0xE002;
  s.Execute();
  EXPECT_EQ(written[0x0041], 1);
  EXPECT_EQ(s.memory(0x0041), s.regs.a);
}

// A call returns at its RTS; a routine that never returns is stopped at the bound it is given.
TEST(RunTest, CallsReturnAndEndlessLoopsAreStopped) {
  Program program;
  std::string error;
  ASSERT_TRUE(AssembleProgram("\tORG\t$E000\nTWICE\tASLA\n\tRTS\nHANG\tBRA\tHANG\n", "t.asm",
                              program, error))
      << error;
  Simulator s(Chip::kMc68hc11);
  program.Load(s);
  s.regs.sp = 0x00FF;
  s.regs.a = 0x21;
  PrepareCall(s, program.FindSymbol("TWICE")->value);
  RunLimits call;
  call.called = true;
  RunOutcome outcome = sim::Run(s, call);
  EXPECT_EQ(outcome.cause, StopCause::kReturned);
  EXPECT_EQ(s.regs.a, 0x42);
  EXPECT_EQ(s.cycles, 2u + 5);
  EXPECT_EQ(program.LineAt(outcome.last.pc), 3u);

  PrepareCall(s, program.FindSymbol("HANG")->value);
  call.max_steps = 1000;
  outcome = sim::Run(s, call);
  EXPECT_EQ(outcome.cause, StopCause::kStepLimit);
  EXPECT_EQ(outcome.steps, 1000u);
}

// The chip in force at each address follows the CPU lines.
TEST(ProgramTest, LinesAndChipsOfASourceSwitchingCpus) {
  Program program;
  std::string error;
  ASSERT_TRUE(
      AssembleProgram("\tCPU\t6303\n\tORG\t$E000\n\tXGDX\n\tCPU\t6305\n\tORG\t$0100\n\tTAX\n"
                      "\tCPU\t68HC11\n\tORG\t$F000\n\tXGDY\n",
                      "mixed.asm", program, error))
      << error;
  EXPECT_EQ(program.chip_at[0xE000], static_cast<std::int8_t>(Chip::kHd6301));
  EXPECT_EQ(program.chip_at[0x0100], static_cast<std::int8_t>(Chip::kHd6305));
  EXPECT_EQ(program.chip_at[0xF000], static_cast<std::int8_t>(Chip::kMc68hc11));
  EXPECT_EQ(program.chip_at[0xF001], static_cast<std::int8_t>(Chip::kMc68hc11));
  EXPECT_EQ(program.LineAt(0xE000), 3u);
  EXPECT_EQ(program.LineAt(0x0100), 6u);
  EXPECT_EQ(program.LineAt(0xF000), 9u);
  EXPECT_EQ(program.first_chip, Chip::kHd6301);
}

// The chip a program starts on: the first whose reset vector leads to code placed under it,
// the chip of the first CPU line tried first.
TEST(ProgramTest, ChipAtResetFollowsTheResetVectors) {
  struct Case {
    const char* source;
    Chip chip;
  };
  const Case cases[] = {
      {"\tORG\t$E000\nGO\tNOP\n\tORG\t$FFFE\n\tDW\tGO\n", Chip::kMc68hc11},
      {"\tCPU\t6303\n\tORG\t$E000\nGO\tXGDX\n\tORG\t$FFFE\n\tDW\tGO\n", Chip::kHd6301},
      // The HD6305's vector is at 1FFE: its code is found though another CPU's line comes first.
      {"\tCPU\t6303\n\tORG\t$E000\n\tXGDX\n\tCPU\t6305\n\tORG\t$0100\nGO\tTAX\n"
       "\tORG\t$1FFE\n\tDW\tGO\n",
       Chip::kHd6305},
      // The vector leads to code of the HD6301 while the first CPU line names the HD6305.
      {"\tCPU\t6305\n\tORG\t$0100\n\tTAX\n\tCPU\t6301\n\tORG\t$E000\nGO\tXGDX\n"
       "\tORG\t$FFFE\n\tDW\tGO\n",
       Chip::kHd6301},
      // No vector leads to code: the chip of the first CPU line.
      {"\tCPU\t6305\n\tORG\t$0100\n\tTAX\n", Chip::kHd6305},
  };
  for (const Case& c : cases) {
    Program program;
    std::string error;
    ASSERT_TRUE(AssembleProgram(c.source, "reset.asm", program, error)) << error;
    EXPECT_EQ(ChipAtReset(program), c.chip) << c.source;
  }
}

// Each line that holds an instruction, with the cycles the data sheet of the chip in force
// there gives it; data, labels, comments and directives have none.
TEST(ProgramTest, CyclesOfTheInstructionLines) {
  Program program;
  std::string error;
  ASSERT_TRUE(
      AssembleProgram("\tORG\t$E000\n"     // 1
                      "START\tLDAA\t#1\n"  // 2: LDAA immediate, 2 cycles
                      "\tLDY\t#$1234\n"    // 3: 18 CE, 4 cycles
                      "; a comment\n"      // 4
                      "\tDB\t$86,$01\n"    // 5: the bytes of LDAA #1, as data
                      "HERE\n"             // 6
                      "\tIDIV\n"           // 7: 41 cycles
                      "\tCPU\t6303\n"      // 8
                      "\tMUL\n"            // 9: 7 cycles on the HD6301
                      "\tCPU\t6305\n"      // 10
                      "\tORG\t$0100\n"     // 11
                      "\tTAX\n"            // 12: 2 cycles
                      "\tDW\tSTART\n",     // 13
                      "cycles.asm", program, error))
      << error;
  struct Expected {
    std::uint32_t line;
    std::uint16_t address;
    int cycles;
  };
  const Expected expected[] = {
      {2, 0xE000, 2}, {3, 0xE002, 4}, {7, 0xE008, 41}, {9, 0xE009, 7}, {12, 0x0100, 2}};
  const std::vector<LineCycles> lines = CyclesOfLines(program);
  ASSERT_EQ(lines.size(), std::size(expected));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].line, expected[i].line) << i;
    EXPECT_EQ(lines[i].address, expected[i].address) << i;
    EXPECT_EQ(lines[i].cycles, expected[i].cycles) << i;
  }
}

TEST(ProgramTest, HexRecordsAndTheirFaults) {
  struct Case {
    const char* text;
    const char* error;  // empty: read
  };
  const Case cases[] = {
      {":03E000008601395D\r\n:00000001FF\r\n", ""},
      {":03E000008601395E\n", "line 1: wrong checksum"},
      {":03E000008601DD\n", "line 1: the byte count does not match the record"},
      {"\n:03E0000086013GDD\n", "line 2: not a hexadecimal digit"},
      {"S1130000\n", "line 1: not an Intel HEX record"},
  };
  for (const Case& c : cases) {
    Program program;
    std::string error;
    const bool read = ReadHex(c.text, program, error);
    EXPECT_EQ(read, c.error[0] == 0) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
    if (read) {
      ASSERT_EQ(program.blocks.size(), 1u);
      EXPECT_EQ(program.blocks[0].address, 0xE000);
      EXPECT_EQ(program.blocks[0].bytes, (std::vector<std::uint8_t>{0x86, 0x01, 0x39}));
    }
  }
}

TEST(SettingTest, ReadsRegistersFlagsMemoryAndRefusesWhatDoesNotFit) {
  Program program;
  program.symbols = {{"BUF", 0x0080, 3}};
  struct Case {
    Chip chip;
    const char* text;
    const char* error;  // empty: read
  };
  const Case cases[] = {
      {Chip::kMc68hc11, "A=$12", ""},
      {Chip::kMc68hc11, "x=BUF+2", ""},
      {Chip::kMc68hc11, "[BUF]=1,%10,$3,'A'", ""},
      {Chip::kMc68hc11, "C=1", ""},
      {Chip::kMc68hc11, "cycles<=40", ""},
      {Chip::kMc68hc11, "A=$123", "\"$123\" does not fit A"},
      {Chip::kHd6301, "Y=0", "the HD6301/HD6303 has no register Y"},
      {Chip::kHd6305, "B=1", "the HD6305 has no register B"},
      {Chip::kHd6305, "X=$100", "\"$100\" does not fit X"},
      {Chip::kMc68hc11, "[BUF]=256", "\"256\" does not fit a byte"},
      {Chip::kMc68hc11, "A=NOPE", "\"NOPE\" is neither a number nor a label of the program"},
      {Chip::kMc68hc11, "C=2", "a flag is 0 or 1: \"C=2\""},
      {Chip::kMc68hc11, "A", "\"A\" is not NAME=VALUE, [ADDRESS]=BYTES or cycles<=N"},
  };
  for (const Case& c : cases) {
    Setting setting;
    std::string error;
    EXPECT_EQ(ReadSetting(c.text, program, c.chip, setting, error), c.error[0] == 0) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
  Setting memory;
  std::string error;
  ASSERT_TRUE(ReadSetting("[BUF]=1,%10,$3,'A'", program, Chip::kMc68hc11, memory, error));
  EXPECT_EQ(memory.address, 0x0080);
  EXPECT_EQ(memory.bytes, (std::vector<std::uint8_t>{1, 2, 3, 0x41}));
}

}  // namespace
}  // namespace korva::sim

// The simulator's side of the comparison with MAME: prints a chip's opcode map (what the
// generator of test cases draws from), or runs cases and prints what each instruction did.
//   korva_vectors opcodes CHIP
//   korva_vectors run CHIP FILE
#include <fstream>
#include <iostream>
#include <string>

#include "cycles.h"
#include "decode.h"
#include "operations.h"
#include "vector_case.h"

int main(int argc, char** argv) {
  using namespace korva::sim;
  Chip chip;
  if (argc < 3 || !ChipOfName(argv[2], chip)) {
    std::cerr << "usage: korva_vectors opcodes|run mc68hc11|hd6301|hd6305 [FILE]\n";
    return 1;
  }
  const std::string command = argv[1];
  if (command == "opcodes") {
    static constexpr const char* kAddressing[] = {
        "inherent",  "imm8",      "imm16",      "direct",      "extended",
        "indexed_x", "indexed_y", "indexed_x0", "indexed_x16", "relative"};
    const OpcodeMap& map = OpcodeMapOf(chip);
    for (int page = 0; page < kPageCount; ++page) {
      for (int opcode = 0; opcode < 256; ++opcode) {
        const DecodedOpcode& d = map.pages[page][opcode];
        if (page != 0 && d.mnemonic.empty()) {
          if (chip != Chip::kMc68hc11) continue;
        }
        std::cout << page << ' ' << static_cast<int>(PrefixOfPage(page)) << ' ' << opcode << ' '
                  << (d.mnemonic.empty() ? "-" : std::string(d.mnemonic)) << ' '
                  << kAddressing[static_cast<int>(d.addressing)] << ' '
                  << static_cast<int>(d.length) << ' ' << d.mask << ' ' << d.mask_first << ' '
                  << d.branch << ' ' << CyclesOf(chip, page, static_cast<std::uint8_t>(opcode))
                  << '\n';
      }
    }
    return 0;
  }
  if (command != "run" || argc < 4) return 1;
  std::ifstream in(argv[3]);
  std::string line;
  while (std::getline(in, line)) {
    VectorCase c;
    if (!ReadVectorCase(line, c)) {
      std::cerr << "korva_vectors: cannot read: " << line << "\n";
      return 1;
    }
    const VectorResult r = RunVectorCase(chip, c);
    std::cout << r.after << " | " << r.writes << " | " << r.cycles << '\n';
  }
  return 0;
}

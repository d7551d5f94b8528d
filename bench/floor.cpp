// The floor of the benchmark: reads a source twice, line by line, and cuts every line into its
// fields, the least that any two-pass assembler of this language must do, and nothing else.
//
//   korva_floor SOURCE
//
// prints the number of lines read and a checksum of the fields, so that the work is observable.
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kLineCapacity = 255;   // 254 characters and the terminating zero, as korva reads
constexpr int kFieldCapacity = 128;  // a field of 127 characters and its terminating zero
constexpr int kFieldCount = 5;       // label, mnemonic, three operands

struct LineFields {
  char field[kFieldCount][kFieldCapacity];
};

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Fills the fields of one line: the label when the line begins with a token, then up to four
// tokens, stopping at a token that begins with ';'. Returns a checksum of what it found.
unsigned long SplitLine(const char* line, LineFields& fields) {
  for (auto& field : fields.field) field[0] = '\0';
  unsigned long sum = 0;
  const char* p = line;
  int index = (*p == '\0' || IsSeparator(*p)) ? 1 : 0;
  while (index < kFieldCount) {
    while (IsSeparator(*p)) ++p;
    if (*p == '\0' || *p == ';') break;
    const char* start = p;
    while (*p != '\0' && !IsSeparator(*p)) ++p;
    std::size_t length = static_cast<std::size_t>(p - start);
    if (length > kFieldCapacity - 1) length = kFieldCapacity - 1;
    std::memcpy(fields.field[index], start, length);
    fields.field[index][length] = '\0';
    sum += length * static_cast<unsigned long>(index + 1) + static_cast<unsigned char>(*start);
    ++index;
  }
  return sum;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: korva_floor SOURCE\n");
    return 1;
  }
  std::FILE* source = std::fopen(argv[1], "r");
  if (source == nullptr) {
    std::fprintf(stderr, "korva_floor: cannot open %s\n", argv[1]);
    return 2;
  }
  char line[kLineCapacity];
  LineFields fields;
  unsigned long lines = 0;
  unsigned long sum = 0;
  for (int pass = 0; pass < 2; ++pass) {
    std::rewind(source);
    while (std::fgets(line, kLineCapacity, source) != nullptr) {
      sum = sum * 31 + SplitLine(line, fields);
      ++lines;
    }
  }
  std::fclose(source);
  std::printf("%lu lines, checksum %08lx\n", lines, sum & 0xFFFFFFFFUL);
  return 0;
}

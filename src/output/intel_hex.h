// The Intel HEX file of the code image.
#pragma once

#include <cstdint>

namespace korva {

struct CodeImage;
class TextWriter;

// Writes the code image as data records of at most 16 bytes, in code order, followed by the
// end record. Every address gets the HEX offset added.
void WriteIntelHex(const CodeImage& code, TextWriter& hex, std::uint16_t offset);

}  // namespace korva

// The writers of data lines: lists of bytes and words, strings, filled and reserved space.
#include <cstdio>

#include "source_text.h"
#include "writer/line_writer.h"

namespace korva::import {

namespace {

ExpectedPart Bytes(std::string bytes) { return {std::move(bytes), false, {}}; }

ExpectedPart Value(ExpectedValue value) { return {{}, true, std::move(value)}; }

// The byte count of the parts so far: where the next item's bytes begin.
std::uint16_t OffsetOf(const std::vector<ExpectedPart>& parts) {
  std::size_t offset = 0;
  for (const ExpectedPart& part : parts) {
    offset += part.is_value ? static_cast<std::size_t>(part.value.width) : part.bytes.size();
  }
  return static_cast<std::uint16_t>(offset);
}

}  // namespace

// A DB or DW item: an expression, or a string; its KORVA items appended to `items`.
bool LineWriter::DataItem(const Item& item, bool bytes, std::uint16_t offset,
                          std::vector<std::string>& items) {
  std::vector<ExpectedPart>& parts = out().Expect().data;
  if (item.text.empty()) return Fail("an empty item");
  if (item.quote != 0) {
    if (!item.string) return Fail("'" + item.text + "': " + item.error);
    const std::string& text = *item.string;
    if (!bytes && rules().strings.word_strings) {
      // dasm's DC.W lays down a word for each character, as KORVA's DW does.
      for (char c : text) {
        items.push_back(HexNumber(static_cast<unsigned char>(c), false));
        parts.push_back(Bytes(std::string(1, '\0') + c));
      }
      return true;
    }
    if (!bytes) return Fail("a string in FDB: KORVA's DW gives a word for each character");
    parts.push_back(Bytes(text));
    std::vector<std::string> quoted = StringItemList(text);
    items.insert(items.end(), quoted.begin(), quoted.end());
    return true;
  }
  // Where the location counter is the item's own address, an item after the first stands at
  // the line's address plus its offset.
  Item at_offset;
  const Item* written = &item;
  if (rules().location_per_item && offset != 0 && item.tree && HasLocation(*item.tree)) {
    at_offset = item;
    at_offset.tree = LocationMoved(*item.tree, offset);
    written = &at_offset;
  }
  std::optional<Expression> expression =
      bytes ? RewriteByte(*written, true) : RewriteWord(*written, true);
  if (!expression) return false;
  expression->tree = item.tree;
  expression->item = IndexOf(item);
  ExpectedValue value = Expected(*expression, item.Body(), bytes ? 1 : 2, true);
  value.offset = offset;
  parts.push_back(Value(std::move(value)));
  items.push_back(expression->text);
  return true;
}

WrittenLine LineWriter::WriteData(Directive directive) {
  const SourceLine& line = read();
  bool bytes = directive == Directive::kBytes;
  out().Expect().kind = Expect::kData;
  std::vector<std::string> items;
  if (RegisterMark(line.operand)) {
    return Refuse("'" + line.operand + "': " + std::string(rules().title) +
                  " reads ',x' and ',y' in a data list as the index register's mark of the item "
                  "before, not as a symbol's value: write the item with a blank after the comma, "
                  "or otherwise");
  }
  for (const Item& item : line.items) {
    if (item.text.empty() && &item == &line.items.back() && rules().empty_last_item_zero) break;
    if (!DataItem(item, bytes, OffsetOf(out().Expect().data), items)) return Refused();
  }
  if (items.size() < std::max<std::size_t>(line.items.size(), 1)) {
    if (!rules().empty_last_item_zero) {
      Fail("an empty item");
      return Refused();
    }
    // The source's assembler lays down a 0 for the item that is not there.
    Warn(std::string(line.items.empty() ? "no item" : "an empty last item") + ", which " +
         std::string(rules().title) + " lays down as 0: written as 0");
    out().Expect().data.push_back(Bytes(std::string(bytes ? 1 : 2, '\0')));
    items.push_back("0");
  }
  return DataLines(label(), bytes ? "DB" : "DW", items, line.comment);
}

// Whether a data list holds ",x" or ",y" (outside its strings) before another character than
// a symbol's, where the dialect reads that as the index register's mark of the item before.
bool LineWriter::RegisterMark(std::string_view operand) const {
  if (!rules().comma_register_items) return false;
  // (dasm asks for a letter or a digit after the x: "_" and "." end its mark too)
  return FindOutsideQuotes(operand, [](std::string_view text, std::size_t i) {
           if (text[i] != ',' || i + 1 == text.size()) return false;
           char next = static_cast<char>(text[i + 1] | 0x20);
           return (next == 'x' || next == 'y') &&
                  (i + 2 == text.size() ||
                   !(IsAsciiLetter(text[i + 2]) || (text[i + 2] >= '0' && text[i + 2] <= '9')));
         }) != std::string_view::npos;
}

// TASM's .word without .msfirst: each word's low byte first, as DB items.
WrittenLine LineWriter::WriteLowFirstWords() {
  const SourceLine& line = read();
  out().Expect().kind = Expect::kData;
  std::vector<std::string> bytes;
  for (const Item& item : line.items) {
    std::uint16_t offset = OffsetOf(out().Expect().data);
    std::optional<Expression> value = RewriteWord(item, true);
    if (!value) return Refused();
    ExpectedValue expected = Expected(*value, item.Body(), 2, true);
    expected.low_first = true;
    expected.offset = offset;
    out().Expect().data.push_back(Value(std::move(expected)));
    bytes.push_back(value->text + "&$FF");
    bytes.push_back(value->text + ">8");
  }
  if (!state().low_first_warned) {
    state().low_first_warned = true;
    Warn(
        ".word lays down the low byte first, as TASM does without .msfirst: written as DB "
        "items, low byte then high byte");
  }
  return DataLines(label(), "DB", bytes, line.comment);
}

// FCC, .ascii, .ascis and .asciz: the string between its delimiters.
WrittenLine LineWriter::WriteString(Directive kind) {
  const SourceLine& line = read();
  const Item& item = line.items.at(0);
  if (!item.string) return Refuse("'" + item.text + "': " + item.error);
  const std::string& text = *item.string;
  // The Motorola assemblers end FCC at its closing delimiter: what follows is comment, with
  // or without a blank before it. After a comma it may be more data, as other assemblers
  // read it.
  if (!line.comment.empty() && line.comment[0] == ',') {
    return Refuse("text after the FCC string that KORVA would not read as a comment");
  }
  out().Expect().kind = Expect::kData;
  std::string laid = text;
  std::vector<std::string> items;
  // ASxxxx's .ascis sets bit 7 of the last character, its .asciz puts a zero after them.
  if (kind == Directive::kStringHigh) {
    if (text.empty()) return Refuse(".ascis without a character");
    laid.back() = static_cast<char>(static_cast<unsigned char>(laid.back()) | 0x80);
    if (text.size() > 1) {
      items = StringItemList(std::string_view(text).substr(0, text.size() - 1));
    }
    items.push_back(HexNumber(static_cast<unsigned char>(laid.back()), true));
  } else if (kind == Directive::kStringZero) {
    laid += '\0';
    if (!text.empty()) items = StringItemList(text);
    items.push_back("0");
  } else if (text.empty()) {
    // An empty string lays down nothing: the label alone.
    return Line(label(), "", {}, line.comment);
  } else {
    items = StringItemList(text);
  }
  out().Expect().data.push_back(Bytes(laid));
  return DataLines(label(), "DB", items, line.comment);
}

// TASM's .text "string": its characters, with its escapes.
WrittenLine LineWriter::WriteText() {
  const SourceLine& line = read();
  if (line.items.size() != 1 || line.items[0].quote != '"') {
    return Refuse(".text takes one string in double quotes");
  }
  const Item& item = line.items[0];
  if (!item.string) return Refuse("'" + item.text + "': " + item.error);
  std::vector<std::string> bytes;
  for (char c : *item.string) bytes.push_back(HexNumber(static_cast<unsigned char>(c), true));
  out().Expect().kind = Expect::kData;
  out().Expect().data.push_back(Bytes(*item.string));
  if (bytes.empty()) return Line(label(), "", {}, line.comment);
  return DataLines(label(), "DB", bytes, line.comment);
}

// dasm's HEX: pairs of hexadecimal digits, in groups separated by blanks.
WrittenLine LineWriter::WriteHex() {
  const SourceLine& line = read();
  const Item& item = line.items.at(0);
  if (!item.string) return Refuse(item.error);
  std::vector<std::string> bytes;
  for (char c : *item.string) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "$%02X", static_cast<unsigned char>(c));
    bytes.push_back(hex);
  }
  out().Expect().kind = Expect::kData;
  out().Expect().data.push_back(Bytes(*item.string));
  return DataLines(label(), "DB", bytes, line.comment);
}

std::optional<std::int64_t> LineWriter::CountOf(Expression& count, const std::string& what) {
  // A count the check gave, once the labels were placed, is checked again in every round: the
  // lines before it may have moved with the counts the check gave them.
  const bool given = fix() != nullptr && fix()->kind == LineFix::Kind::kValues && count.tree &&
                     fix()->values.count(count.item) != 0;
  if (count.constant && !given) {
    if (*count.constant < 0 || *count.constant > 0xFFFF) {
      Fail(what + " of " + std::to_string(*count.constant) + ", which no 64 KB holds");
      return std::nullopt;
    }
    return count.constant;
  }
  // A count known only once the labels are placed: none here, its value from the check. A
  // two-pass assembler takes no symbol defined further down in it.
  if (!given &&
      (count.item == static_cast<std::size_t>(-1) || !count.tree || !Placeable(*count.tree) ||
       (!rules().later_symbols && HasLaterSymbol(*count.tree)))) {
    Fail(what + " with a count that is no constant known at this line");
    return std::nullopt;
  }
  if (count.deferred.empty()) {
    count.deferred = "the count '" + std::string(TrimBlanks(read().items[count.item].Body())) +
                     "' is known only once the labels are placed";
  }
  out().Expect().value = Expected(count, read().items[count.item].Body(), 2, false);
  out().Expect().value.count = true;
  // A given count beyond 64 KB, while the rounds still move the lines: nothing laid down in
  // this round, and refused by the check where it stays so.
  if (given && *count.constant >= 0 && *count.constant <= 0xFFFF) return count.constant;
  return 0;
}

// BSZ and ZMB: zeros, as data.
WrittenLine LineWriter::WriteZeros() {
  const SourceLine& line = read();
  if (line.items.empty()) return Refuse("BSZ without its operand");
  std::optional<Expression> count = Rewrite(line.items[0]);
  if (!count || !OnlyEarlierSymbols(*count, "BSZ")) return Refused();
  std::optional<std::int64_t> n = CountOf(*count, "BSZ");
  if (!n) return Refused();
  out().Expect().kind = Expect::kData;
  if (*n == 0) return Line(label(), "", {}, line.comment);
  out().Expect().data.push_back(Bytes(std::string(static_cast<std::size_t>(*n), '\0')));
  return DataLines(label(), "DB", Repeated("0", *n), line.comment);
}

// FILL value,count.
WrittenLine LineWriter::WriteFill() {
  const SourceLine& line = read();
  if (line.items.size() != 2) return Refuse("FILL takes a value and a count");
  std::optional<Expression> value = RewriteByte(line.items[0], true);
  if (!value) return Refused();
  std::optional<Expression> count = Rewrite(line.items[1]);
  if (!count) return Refused();
  std::optional<std::int64_t> n = CountOf(*count, "FILL");
  if (!n) return Refused();
  out().Expect().kind = Expect::kData;
  if (*n == 0) return Line(label(), "", {}, line.comment);
  for (std::int64_t i = 0; i < *n; ++i) {
    ExpectedValue expected = Expected(*value, line.items[0].Body(), 1, true);
    expected.offset = static_cast<std::uint16_t>(i);
    out().Expect().data.push_back(Value(std::move(expected)));
  }
  return DataLines(label(), "DB", Repeated(value->text, *n), line.comment);
}

// TASM's .fill count[,value]: the count first, $FF by default.
WrittenLine LineWriter::WriteFillCount() {
  const SourceLine& line = read();
  if (line.items.empty() || line.items.size() > 2) return Refuse(".fill takes a count and a value");
  std::optional<Expression> count = Rewrite(line.items[0]);
  if (!count) return Refused();
  std::optional<std::int64_t> n = CountOf(*count, ".fill");
  if (!n) return Refused();
  std::string value = "$FF";
  std::optional<Expression> given;
  if (line.items.size() == 2) {
    given = RewriteByte(line.items[1], true);
    if (!given) return Refused();
    value = given->text;
  }
  out().Expect().kind = Expect::kData;
  if (*n == 0) return Line(label(), "", {}, line.comment);
  for (std::int64_t i = 0; i < *n; ++i) {
    if (!given) {
      out().Expect().data.push_back(Bytes("\xFF"));
      continue;
    }
    ExpectedValue expected = Expected(*given, line.items[1].Body(), 1, true);
    expected.offset = static_cast<std::uint16_t>(i);
    out().Expect().data.push_back(Value(std::move(expected)));
  }
  return DataLines(label(), "DB", Repeated(value, *n), line.comment);
}

// dasm's DC.L: each value's high word, then its low word; only constants known at the line,
// since KORVA's arithmetic has 16 bits.
WrittenLine LineWriter::WriteLongs() {
  const SourceLine& line = read();
  out().Expect().kind = Expect::kData;
  std::vector<std::string> words;
  for (const Item& item : line.items) {
    std::optional<Expression> value = Rewrite(item);
    if (!value) return Refused();
    if (!value->constant) {
      return Refuse("'" + item.text + "': a 32-bit value not known at this line");
    }
    words.push_back(HexNumber(*value->constant >> 16, false));
    words.push_back(HexNumber(*value->constant, false));
    out().Expect().data.push_back(Value(Expected(*value, item.Body(), 4, true)));
  }
  return DataLines(label(), "DW", words, line.comment);
}

// dasm's DS n[,fill] lays down n bytes (or words) of fill, 0 by default; in an uninitialised
// segment it only makes room, as KORVA's DS does.
WrittenLine LineWriter::WriteSpace(bool words) {
  const SourceLine& line = read();
  if (line.items.empty() || line.items.size() > 2)
    return Refuse("DS takes a count and a fill value");
  std::optional<Expression> count = Rewrite(line.items[0]);
  if (!count || !OnlyEarlierSymbols(*count, "DS")) return Refused();
  if (state().uninitialised) {
    if (line.items.size() == 2) {
      Warn("a fill value in an uninitialised segment, where dasm lays down no bytes: left out");
    }
    out().Expect().kind = Expect::kReserve;
    out().Expect().value = Expected(*count, line.items[0].Body(), 2, false);
    out().Expect().value.scale = words ? 2 : 1;
    std::string size = words ? count->text + "*2" : count->text;
    return Line(label(), "DS", {size}, line.comment);
  }
  std::optional<std::int64_t> n = CountOf(*count, "DS");
  if (!n) return Refused();
  return FillLines(*n, words ? 2 : 1, false);
}

// The fill of a count of units (bytes or words), the line's second item or zeros, as DB or DW
// lines; `label_after` writes the line's label after them, where the source places it there.
WrittenLine LineWriter::FillLines(std::int64_t n, int size, bool label_after) {
  const SourceLine& line = read();
  std::string fill = "0";
  std::optional<Expression> value;
  if (line.items.size() == 2) {
    value = size == 2 ? RewriteWord(line.items[1], true) : RewriteByte(line.items[1], true);
    if (!value) return Refused();
    fill = value->text;
  }
  out().Expect().kind = Expect::kData;
  if (n == 0) return Line(label(), "", {}, line.comment);
  for (std::int64_t i = 0; i < n; ++i) {
    if (!value) {
      out().Expect().data.push_back(Bytes(std::string(static_cast<std::size_t>(size), '\0')));
      continue;
    }
    ExpectedValue expected = Expected(*value, line.items[1].Body(), size, true);
    expected.offset = static_cast<std::uint16_t>(i * size);
    out().Expect().data.push_back(Value(std::move(expected)));
  }
  WrittenLine written = DataLines(label_after ? "" : label(), size == 2 ? "DW" : "DB",
                                  Repeated(fill, n), line.comment);
  if (label_after) return LabelAfter(std::move(written));
  return written;
}

// Data in dasm's uninitialised segment lays down no bytes but moves the location past them, as
// KORVA's DS does: DC.B takes a byte an item and one a character of a string, DC.W a word each
// (a word a character), DC.L four bytes an item, HEX a byte a digit pair.
WrittenLine LineWriter::WriteUnlaidData(Directive directive) {
  const SourceLine& line = read();
  if (line.items.empty()) return Refuse("data without an item");
  const int size = directive == Directive::kWords ? 2 : directive == Directive::kLongs ? 4 : 1;
  std::int64_t room = 0;
  for (const Item& item : line.items) {
    if (item.text.empty()) return Refuse("an empty item");
    if (item.quote != 0 || directive == Directive::kHex) {
      if (!item.string) return Refuse("'" + item.text + "': " + item.error);
      if (directive == Directive::kLongs) return Refuse("a string in DC.L");
      room += size * static_cast<std::int64_t>(item.string->size());
    } else {
      room += size;
    }
  }
  if (room > 0xFFFF) return Refuse("data of more bytes than 64 KB holds");
  ExpressionNode number;
  number.value = room;
  out().Expect().kind = Expect::kReserve;
  out().Expect().value.tree = std::make_shared<const ExpressionNode>(std::move(number));
  out().Expect().value.width = 2;
  out().Expect().value.text = std::to_string(room);
  Warn("data in an uninitialised segment, where dasm lays down no bytes: written as DS of its " +
       std::to_string(room) + (room == 1 ? " byte" : " bytes"));
  return Line(label(), "DS", {std::to_string(room)}, line.comment);
}

// dasm's ALIGN n: in an uninitialised segment, the room up to the next multiple of n.
WrittenLine LineWriter::WriteAlign() {
  const SourceLine& line = read();
  if (!state().uninitialised) return WriteAlignFill();
  if (line.items.empty())
    return Refuse("ALIGN with a boundary that is no constant from 1 to 32768");
  std::optional<Expression> boundary = Rewrite(line.items[0]);
  if (!boundary) return Refused();
  if (!boundary->constant || *boundary->constant < 1 || *boundary->constant > 0x8000) {
    return Refuse("ALIGN with a boundary that is no constant from 1 to 32768");
  }
  // Left to right: the next multiple of n at or after the location, less the location.
  std::int64_t n = *boundary->constant;
  return LabelAfter(Line("", "DS",
                         {"*+" + HexNumber(n - 1, false) + "/" + HexNumber(n, false) + "*" +
                          HexNumber(n, false) + "-*"},
                         line.comment));
}

// dasm places the label of an ALIGN line once the boundary is reached (checked: "L align 4"
// after one byte at $E000 gives L $E004): the label on a line of its own after the fill.
WrittenLine LineWriter::LabelAfter(WrittenLine written) {
  if (label().empty() || written.refused) return written;
  std::string placed = label() + "\tEQU\t*";
  if (written.text.empty()) {
    written.text = placed;
  } else {
    written.more.push_back(placed);
  }
  return written;
}

// dasm's ALIGN n[,fill] in a segment that lays bytes down: the fill (0 by default) up to the
// next multiple of n, a count known once the labels are placed: [n - [. % n]] % n.
WrittenLine LineWriter::WriteAlignFill() {
  const SourceLine& line = read();
  if (line.items.empty() || line.items.size() > 2 || !line.items[0].tree) {
    return Refuse("ALIGN takes a boundary and a fill value");
  }
  std::optional<std::int64_t> boundary =
      EvaluateConstant(*line.items[0].tree, Lookup(), ExpressionRulesOf(rules()).arithmetic);
  if (!boundary || *boundary < 1 || *boundary > 0x8000) {
    return Refuse("ALIGN with a boundary that is no constant from 1 to 32768");
  }
  Expression count;
  std::string n = std::to_string(*boundary);
  count.tree =
      ParseExpression("[" + n + " - [. % " + n + "]] % " + n, ExpressionRulesOf(rules())).root;
  count.item = 0;
  count.deferred =
      "the fill up to a multiple of " + n + " is known only once the labels are placed";
  if (const LineFix* given = fix(); given != nullptr && given->kind == LineFix::Kind::kValues) {
    if (auto found = given->values.find(0); found != given->values.end()) {
      count.constant = found->second.value;
      Warn(found->second.why);
    }
  }
  std::optional<std::int64_t> bytes = CountOf(count, "ALIGN");
  if (!bytes) return Refused();
  return FillLines(*bytes, 1, true);
}

}  // namespace korva::import

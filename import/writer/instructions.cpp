// The writers of instructions: every operand shape of the three CPUs, and the forms the
// source's assembler takes that KORVA writes otherwise.
#include <algorithm>

#include "source_text.h"
#include "writer/line_writer.h"

namespace korva::import {

namespace {

bool IsIndexRegister(std::string_view text) {
  std::string upper = Upper(text);
  return upper == "X" || upper == "Y";
}

// The operands of one instruction line: what is written, and what the check is told.
class InstructionWriter {
 public:
  explicit InstructionWriter(LineWriter& line) : line_(line), read_(line.read()) {}

  WrittenLine Write();

 private:
  ExpectedInstruction& expected() { return line_.out().Expect().instruction; }
  const FormRules& forms() const { return line_.rules().forms; }

  WrittenLine Operand(const InstructionRow& row);
  WrittenLine BitInstruction(const InstructionRow& row);
  WrittenLine MaskInstruction();
  WrittenLine NumberedBit();
  // An indexed operand, offset,X or offset,Y, the offset empty or an expression; none, with
  // the line refused, when the offset cannot be rewritten.
  std::optional<std::string> Indexed(const Item* offset, std::string_view index_register,
                                     std::vector<std::string>* symbols = nullptr);
  // A value written for the short or the long form, as the check found the source takes it.
  std::optional<std::string> Fixed(const std::string& source_text, bool byte);
  std::optional<Expression> DirectAddress(const Item& item);
  char SizeForcing() const;
  void KeptWarning(const std::string& source, std::int64_t value);
  std::string ZeroSymbol() {
    line_.state().zero_symbol_used = true;
    return line_.context().zero_symbol;
  }

  LineWriter& line_;
  const SourceLine& read_;
  std::string mnemonic_;
};

WrittenLine InstructionWriter::Write() {
  const SourceLine& read = read_;
  TargetCpu cpu = line_.cpu();
  mnemonic_ = read.Mnemonic();
  if (!read.instruction) {
    for (const ForeignInstruction& foreign : ForeignInstructions()) {
      if ((foreign.cpus & CpuBit(cpu)) != 0 && mnemonic_ == foreign.mnemonic) {
        return line_.Refuse(mnemonic_ + " is " + std::string(foreign.reason));
      }
    }
    return line_.Refuse("unknown mnemonic " + read.operation + " for the " +
                        std::string(CpuName(cpu)));
  }
  const Instruction& instruction = *read.instruction;
  // An instruction without operands lays down its opcode alone, which KORVA's table gives.
  if (instruction.shape == InstructionShape::kInherent) {
    return line_.Line(line_.label(), mnemonic_, {},
                      read.operand.empty() ? read.comment : read.operand + " " + read.comment);
  }
  line_.out().Expect().kind = Expect::kInstruction;
  expected().row = instruction.row;
  if (read.items.empty()) return line_.Refuse(mnemonic_ + " without its operand");
  bool address = instruction.shape == InstructionShape::kOperand && read.items.size() == 1 &&
                 read.items[0].prefix != '#';
  // dasm's size suffix picks the HD6305's 8-bit or 16-bit offset too.
  bool offset = line_.rules().lines.size_letters &&
                instruction.shape == InstructionShape::kOperand && read.items.size() == 2 &&
                IsIndexRegister(read.items[1].text);
  if (read.size_letter != 0 && !address && !offset) {
    return line_.Refuse("." + std::string(1, read.size_letter) +
                        " forces the size of an address operand only");
  }
  if (instruction.shape != InstructionShape::kOperand &&
      (forms().confirmed_bit_layout & CpuBit(line_.cpu())) == 0) {
    return line_.Refuse(mnemonic_ + ": the operand layout of " + std::string(line_.rules().title) +
                        "'s bit instructions is not confirmed, so it is not carried over");
  }
  switch (instruction.shape) {
    case InstructionShape::kNumberedBit: return NumberedBit();
    case InstructionShape::kBitMask: return BitInstruction(*instruction.row);
    case InstructionShape::kMaskFirst: return MaskInstruction();
    default: break;
  }
  return Operand(*instruction.row);
}

std::optional<std::string> InstructionWriter::Indexed(const Item* offset,
                                                      std::string_view index_register,
                                                      std::vector<std::string>* symbols) {
  std::string text;
  if (offset != nullptr && !offset->text.empty()) {
    std::optional<Expression> value = line_.Rewrite(*offset);
    // KORVA takes the comma of ',' before the register as the register's: the number then.
    if (value && value->text.find("','") != std::string::npos) {
      value = line_.Rewrite(*offset, true);
    }
    if (!value) return std::nullopt;
    text = value->text;
    if (symbols != nullptr) *symbols = value->symbols;
    expected().operands.push_back(line_.Expected(*value, offset->Body(), 1, false));
  }
  return text + "," + Upper(index_register);
}

void InstructionWriter::KeptWarning(const std::string& source, std::int64_t value) {
  line_.folded().push_back(source);
  line_.Warn("'" + source + "' is written as its value " + HexNumber(value, false) +
             ", for the short form dasm takes here (--keep-forms): the value is now fixed, "
             "whatever the symbols become");
}

std::optional<std::string> InstructionWriter::Fixed(const std::string& source_text, bool byte) {
  const LineFix* fix = line_.fix();
  if (fix == nullptr) return std::nullopt;
  switch (fix->kind) {
    case LineFix::Kind::kKeepValue:
      expected().kept_value = true;
      KeptWarning(source_text, fix->value);
      return HexNumber(fix->value, false);
    case LineFix::Kind::kByteValue:
      line_.folded().push_back(source_text);
      line_.Warn(fix->reason);
      return HexNumber(fix->value, byte);
    default: break;
  }
  return std::nullopt;
}

// The direct address of the MC68HC11's BSET, BCLR, BRSET and BRCLR. The instruction's size
// is fixed, so every assembler of the source's kind takes a symbol defined further down there;
// KORVA takes symbols of earlier lines only (as it does not in the HD6301's AIM and kin or the
// HD6305's bit instructions). Such an address is written as 0 here and as its value, which the
// check gives once the labels are placed, in the next round.
std::optional<Expression> InstructionWriter::DirectAddress(const Item& item) {
  std::optional<Expression> address = line_.Rewrite(item);
  if (!address || address->constant || !address->deferred.empty() ||
      address->item == static_cast<std::size_t>(-1) || !address->tree ||
      !line_.HasLaterSymbol(*address->tree) || !line_.Placeable(*address->tree)) {
    return address;
  }
  address->text = "0";
  address->symbols.clear();
  address->constant.reset();
  address->deferred = "'" + std::string(TrimBlanks(item.Body())) + "' uses a symbol defined " +
                      "further down, where KORVA takes only symbols of earlier lines in the " +
                      "direct address of " + mnemonic_;
  return address;
}

// The register an operand names alone where the dialect reads it so (ASxxxx's "inc x" and
// "asr a"), in capitals; empty for none.
std::string RegisterOperand(const FormRules& forms, TargetCpu cpu, const Item& item) {
  if (!forms.register_operands || item.prefix != 0) return {};
  std::string name = Upper(item.text);
  std::string_view registers = cpu == TargetCpu::kHd6305 ? "AX" : "AB";
  if (name.size() != 1 || registers.find(name[0]) == std::string_view::npos) return {};
  return name;
}

// The form a size suffix asks for: '>' the extended form or 16-bit offset (.w and its kin),
// '<' the direct form or 8-bit offset, 0 none.
char InstructionWriter::SizeForcing() const {
  if (read_.size_letter == 0) return 0;
  return std::string_view("WEA").find(read_.size_letter) != std::string_view::npos ? '>' : '<';
}

WrittenLine InstructionWriter::Operand(const InstructionRow& row) {
  const std::vector<Item>& items = read_.items;
  const Item& first = items[0];
  WrittenLine& out = line_.out();
  std::string text;
  bool force_long = line_.fix() != nullptr &&
                    (line_.fix()->kind == LineFix::Kind::kForceLong || line_.fix()->force_long);
  if (items.size() == 1) {
    if (std::string reg = RegisterOperand(forms(), line_.cpu(), first); !reg.empty()) {
      // The register's own instruction: INCX, ASRA.
      const InstructionRow* own = FindRow(line_.cpu(), mnemonic_ + reg);
      if (own == nullptr || !IsInherentRow(*own)) {
        return line_.Refuse(std::string(line_.rules().title) + " reads '" + first.text +
                            "' as the register " + reg + ", which " + mnemonic_ +
                            " does not take alone");
      }
      expected().row = own;
      return line_.Line(line_.label(), mnemonic_ + reg, {}, read_.comment);
    }
  }
  if (line_.fix() != nullptr && line_.fix()->kind == LineFix::Kind::kOffsetBytes &&
      items.size() == 2) {
    // KORVA writes an offset of 0 without an offset byte: the source's form as its bytes.
    for (int i = 0; i < row.form_count; ++i) {
      if (row.forms[i].mode1 != Mode::kIx1 && row.forms[i].mode1 != Mode::kRmwIx1) continue;
      // An empty offset (dasm's lda.b ,x) is an offset of 0.
      std::optional<Expression> offset =
          first.text.empty() ? Expression{"0", {}, 0, {}, {}, static_cast<std::size_t>(-1), {}}
                             : line_.RewriteByte(first, false);
      if (!offset) return line_.Refused();
      out.expectation.reset();
      out.Expect().kind = Expect::kData;
      out.Expect().data.push_back(
          {std::string(1, static_cast<char>(row.forms[i].opcode1)), false, {}});
      if (first.text.empty()) {
        out.Expect().data.push_back({std::string(1, '\0'), false, {}});
      } else {
        out.Expect().data.push_back({{}, true, line_.Expected(*offset, first.Body(), 1, false)});
      }
      line_.Warn(line_.fix()->reason);
      line_.folded().push_back(mnemonic_ + " " + read_.operand);
      return line_.Line(line_.label(), "DB",
                        {HexNumber(row.forms[i].opcode1, true) + "," + offset->text},
                        read_.comment);
    }
  }
  if (first.prefix == '#') {
    bool byte = HasMode(row, Mode::kImm);
    if (!byte && !HasMode(row, Mode::kImm16)) {
      return line_.Refuse(mnemonic_ + " has no immediate form");
    }
    if (items.size() > 1) return line_.Refuse("'" + read_.operand + "' is no operand KORVA has");
    std::optional<Expression> value =
        byte ? line_.RewriteByte(first, false) : line_.RewriteWord(first, false);
    if (!value) return line_.Refused();
    text = "#" + value->text;
    expected().operands.push_back(line_.Expected(*value, first.Body(), byte ? 1 : 2, false));
  } else if (items.size() >= 2) {
    const Item& index = items.back();
    // ASxxxx's *offset,x asks for the 8-bit offset, as *addr for the direct form.
    bool marked = first.prefix == '*' && HasMode(row, Mode::kIx1);
    if (items.size() > 2 || !IsIndexRegister(index.text) || (first.prefix != 0 && !marked)) {
      return line_.Refuse("'" + read_.operand + "' is no operand KORVA has");
    }
    // A size suffix: .w and its kin the 16-bit offset, the others the 8-bit one.
    char size = SizeForcing();
    expected().forced_direct = marked || size == '<';
    expected().forced_extended = size == '>';
    if (marked) expected().forcing = "*";
    if (size != 0) expected().forcing = read_.operation.substr(read_.operation.rfind('.'));
    if (size == '>' && !HasMode(row, Mode::kIx1)) {
      return line_.Refuse("'" + read_.operation + "' asks for a 16-bit offset, which " + mnemonic_ +
                          " has not");
    }
    if (size == '>') force_long = true;
    std::vector<std::string> symbols;
    // With a size suffix an empty offset is an offset of 0 in the form it asks for.
    Item zero;
    const Item* offset = first.text.empty() ? nullptr : &first;
    if (offset == nullptr && size != 0) {
      zero.text = "0";
      zero.tree = std::make_shared<const ExpressionNode>();
      offset = &zero;
    }
    std::optional<std::string> indexed = Indexed(offset, index.text, &symbols);
    if (!indexed) return line_.Refused();
    text = *indexed;
    out.symbols = symbols;
    if (HasMode(row, Mode::kIx1)) {
      // The HD6305's three indexed forms.
      expected().point = FormPoint::kIndexedSize;
      expected().written_empty = offset == nullptr;
      if (offset != nullptr) {
        if (std::optional<std::string> fixed = Fixed(offset->Body(), false)) {
          text = *fixed + "," + Upper(index.text);
        } else if (force_long) {
          text = (text.substr(0, text.size() - 2)) + "+" + ZeroSymbol() + "," + Upper(index.text);
        }
      } else if (force_long) {
        text = "0+" + ZeroSymbol() + "," + Upper(index.text);
      }
    }
  } else if (Upper(first.text) == "X" && line_.cpu() == TargetCpu::kHd6305 &&
             (HasMode(row, Mode::kIx) || HasMode(row, Mode::kRmwIx)) &&
             !(forms().x_symbol_operands && line_.context().symbols.Find(first.text) != nullptr)) {
    // (an instruction with no form indexed by X alone, a branch, takes X as the symbol)
    if (line_.context().symbols.Find(first.text) != nullptr) {
      return line_.Refuse("'" + first.text + "' names both the index register and the symbol " +
                          first.text + ": which one " + std::string(line_.rules().title) +
                          " reads here is not known");
    }
    text = "X";
    expected().point = FormPoint::kIndexedSize;
    expected().written_empty = true;
  } else {
    bool prefixed = first.prefix != 0;
    if (prefixed && read_.size_letter != 0) {
      return line_.Refuse("a size suffix and a '" + std::string(1, first.prefix) +
                          "' on one operand");
    }
    char size = SizeForcing();
    // ASxxxx's *addr asks for the direct form, as '<' does.
    char forced = !prefixed ? size : first.prefix == '*' ? '<' : first.prefix;
    bool forced_extended = forced == '>';
    bool short_and_long = HasMode(row, Mode::kDir) && HasMode(row, Mode::kExt);
    std::optional<Expression> value = line_.Rewrite(first);
    if (!value) return line_.Refused();
    if (short_and_long && forms().wide_extended && value->constant && *value->constant > 0xFFFF) {
      // dasm's extended form of the low 16 bits, which the check warns of.
      value->text = HexNumber(*value->constant, false);
      force_long = true;
    } else {
      value = line_.Sized(std::move(*value), first, false, 2);
      if (!value) return line_.Refused();
    }
    text = value->text;
    out.symbols = value->symbols;
    expected().operands.push_back(line_.Expected(*value, first.Body(), 2, false));
    if (short_and_long) {
      expected().point = FormPoint::kDirectOrExtended;
      expected().forced_direct = forced == '<';
      expected().forced_extended = forced_extended;
      if (prefixed) {
        expected().forcing = std::string(1, first.prefix);
      } else if (size != 0) {
        expected().forcing = read_.operation.substr(read_.operation.rfind('.'));
      }
      if (std::optional<std::string> fixed = Fixed(std::string(TrimBlanks(first.Body())), false)) {
        text = *fixed;
      }
      // A symbol defined after the last line is unknown to the choice of the form, which
      // therefore stays the extended one.
      if (forced_extended || force_long) text += "+" + ZeroSymbol();
      if (forced_extended) {
        line_.state().zero_for_forcing = true;
        std::vector<std::string>& forcings = line_.state().forcings;
        std::string forcing = "'" + (expected().forcing.empty() ? ">" : expected().forcing) + "'";
        if (std::find(forcings.begin(), forcings.end(), forcing) == forcings.end()) {
          forcings.push_back(forcing);
        }
      }
      if (!forced_extended && line_.rules().forms.direct == FormChoice::kUnknown &&
          !line_.state().forms_warned) {
        line_.state().forms_warned = true;
        line_.Warn(std::string(line_.rules().title) +
                   "'s choice of the direct and the extended form is not confirmed: KORVA's is "
                   "taken (direct for an address below $100 known at the line)");
      }
    }
  }
  return line_.Line(line_.label(), mnemonic_, {text}, read_.comment);
}

// MC68HC11 BSET, BCLR, BRSET and BRCLR: addr,mask[,target] or off,X,mask[,target], the mask
// with or without '#'; KORVA takes the operands as separate fields.
WrittenLine InstructionWriter::BitInstruction(const InstructionRow& row) {
  const std::vector<Item>& parts = read_.items;
  bool branch = row.forms[0].mode3 != Mode::kNone;
  std::string memory;
  std::size_t next = 1;
  if (parts.size() >= 2 && IsIndexRegister(parts[1].text)) {
    std::optional<std::string> indexed =
        Indexed(parts[0].text.empty() ? nullptr : &parts[0], parts[1].text);
    if (!indexed) return line_.Refused();
    memory = *indexed;
    next = 2;
  } else if (!parts.empty()) {
    std::optional<Expression> value = DirectAddress(parts[0]);
    if (!value) return line_.Refused();
    memory = value->text;
    expected().operands.push_back(line_.Expected(*value, parts[0].Body(), 1, false));
  }
  if (parts.size() != next + (branch ? 2 : 1)) {
    return line_.Refuse(mnemonic_ + " takes " +
                        (branch ? "an address, a mask and a target" : "an address and a mask"));
  }
  std::optional<Expression> mask = line_.RewriteByte(parts[next], false);
  if (!mask) return line_.Refused();
  expected().operands.push_back(line_.Expected(*mask, parts[next].Body(), 1, false));
  std::vector<std::string> operands = {memory, mask->text};
  if (branch) {
    std::optional<Expression> target = line_.RewriteWord(parts[next + 1], false);
    if (!target) return line_.Refused();
    expected().operands.push_back(line_.Expected(*target, parts[next + 1].Body(), 2, false));
    operands.push_back(target->text);
  }
  return line_.Line(line_.label(), mnemonic_, operands, read_.comment);
}

// HD6301/03 AIM, OIM, EIM and TIM: #mask,addr or #mask,off,X.
WrittenLine InstructionWriter::MaskInstruction() {
  const std::vector<Item>& parts = read_.items;
  if (parts.size() < 2 || parts.size() > 3 || parts[0].prefix != '#') {
    return line_.Refuse(mnemonic_ + " takes #mask,address or #mask,offset,X");
  }
  std::optional<Expression> mask = line_.RewriteByte(parts[0], false);
  if (!mask) return line_.Refused();
  expected().operands.push_back(line_.Expected(*mask, parts[0].Body(), 1, false));
  std::string memory;
  if (parts.size() == 3) {
    if (Upper(parts[2].text) != "X") return line_.Refuse(mnemonic_ + " is indexed by X only");
    std::optional<std::string> indexed =
        Indexed(parts[1].text.empty() ? nullptr : &parts[1], parts[2].text);
    if (!indexed) return line_.Refused();
    memory = *indexed;
  } else {
    std::optional<Expression> value = line_.Rewrite(parts[1]);
    if (!value) return line_.Refused();
    memory = value->text;
    expected().operands.push_back(line_.Expected(*value, parts[1].Body(), 1, false));
  }
  return line_.Line(line_.label(), mnemonic_, {mask->text, memory}, read_.comment);
}

// HD6305 BSET n,addr and BRSET n,addr,target: the bit number becomes part of the mnemonic.
WrittenLine InstructionWriter::NumberedBit() {
  const std::vector<Item>& parts = read_.items;
  bool branch = mnemonic_[1] == 'R';
  if (parts.size() != (branch ? 3u : 2u)) {
    return line_.Refuse(
        mnemonic_ + " takes " +
        (branch ? "a bit number, an address and a target" : "a bit number and an address"));
  }
  // ASxxxx writes the bit number with '#' and the address with '*': bset #n,*dir.
  if ((parts[0].prefix == '#' && !forms().star_direct) || parts[1].prefix == '#') {
    return line_.Refuse("the bit number of " + mnemonic_ + " must be a constant from 0 to 7");
  }
  std::optional<Expression> bit = line_.Rewrite(parts[0]);
  if (!bit) return line_.Refused();
  if (!bit->constant || *bit->constant < 0 || *bit->constant > 7) {
    return line_.Refuse("the bit number of " + mnemonic_ + " must be a constant from 0 to 7");
  }
  std::optional<Expression> address = line_.Rewrite(parts[1]);
  if (!address) return line_.Refused();
  expected().row = FindRow(line_.cpu(), mnemonic_ + std::to_string(*bit->constant));
  expected().operands.push_back(line_.Expected(*address, parts[1].Body(), 1, false));
  std::vector<std::string> operands = {address->text};
  if (branch) {
    std::optional<Expression> target = line_.RewriteWord(parts[2], false);
    if (!target) return line_.Refused();
    expected().operands.push_back(line_.Expected(*target, parts[2].Body(), 2, false));
    operands.push_back(target->text);
  }
  return line_.Line(line_.label(), mnemonic_ + std::to_string(*bit->constant), operands,
                    read_.comment);
}

}  // namespace

WrittenLine LineWriter::WriteInstruction() { return InstructionWriter(*this).Write(); }

}  // namespace korva::import

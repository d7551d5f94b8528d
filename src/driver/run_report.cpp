// The run report, collected after each pass-2 line from the state the line left.
#include "driver/run_report.h"

#include "driver/error_reasons.h"
#include "driver/passes.h"
#include "symbols/symbol_table.h"

namespace korva {

namespace {

constexpr FixedMnemonic kOrg{"ORG"};
constexpr FixedMnemonic kDs{"DS"};

}  // namespace

RunReport::Region& RunReportCollector::CurrentRegion(std::uint32_t line) {
  if (report_.regions.empty())
    report_.regions.push_back({RunReport::RegionKind::kStart, line, 0, 0, 0});
  return report_.regions.back();
}

void RunReportCollector::Place(std::uint16_t address, const std::uint8_t* bytes, int count) {
  for (int i = 0; i < count; ++i) {
    auto at = static_cast<std::uint16_t>(address + i);
    std::vector<RunReport::Block>& blocks = report_.blocks;
    // A block continues where the last one ends; its end is not wrapped, so a byte at 0000
    // after one at FFFF starts a block of its own.
    bool continues = !blocks.empty() && blocks.back().address + blocks.back().bytes.size() == at;
    if (!continues) blocks.push_back({at, {}});
    blocks.back().bytes.push_back(bytes[i]);
  }
}

void RunReportCollector::LineDone(const AssemblyState& state, std::uint16_t start, char letter,
                                  const LineResult& result) {
  std::uint32_t line = next_line_;
  line_of_piece_.push_back(line);
  std::string_view text = state.line();
  if (!text.empty() && text.back() == '\n') ++next_line_;
  const LineFields& fields = state.fields;
  RunReport::Line& record = report_.lines.emplace_back();
  record.line = line;
  record.address = start;
  record.next = state.location;
  record.kind = state.line_kind;
  record.form = result.form;
  record.letter = letter;
  record.origin = MnemonicIs(fields, kOrg);
  record.reserve = MnemonicIs(fields, kDs);
  if (state.line_kind == LineKind::kEquate) record.value = state.equate_value;
  if (letter != 0) {
    record.reason = ReasonText(result.reason);
    // A line read as several pieces is one error line of the source, with its first letter.
    if (report_.errors.empty() || report_.errors.back().line != line) {
      report_.errors.push_back({line, letter, record.reason});
    }
    return;
  }
  if (state.line_kind != LineKind::kEquate && !record.origin && !record.reserve) {
    record.first_byte = static_cast<std::uint32_t>(report_.line_bytes.size());
    record.byte_count = state.pending_count;
    report_.line_bytes.insert(report_.line_bytes.end(), state.pending,
                              state.pending + state.pending_count);
  }
  if (record.origin) {
    report_.regions.push_back({RunReport::RegionKind::kOrigin, line, state.location, 0, 0});
  } else if (record.reserve) {
    report_.regions.push_back({RunReport::RegionKind::kReserve, line, start,
                               static_cast<std::uint16_t>(state.location - start), 0});
  } else if (state.pending_count != 0 && state.line_kind != LineKind::kEquate) {
    CurrentRegion(line).placed += state.pending_count;
    Place(start, state.pending, state.pending_count);
  }
}

RunReport RunReportCollector::Finish(const AssemblyState& state) {
  const SymbolTable& table = *state.symbols;
  report_.symbols.reserve(table.count);
  for (int slot = 0; slot < table.count; ++slot) {
    const SymbolEntry& entry = table.Slot(slot);
    std::uint32_t line =
        entry.definition_line < line_of_piece_.size() ? line_of_piece_[entry.definition_line] : 0;
    report_.symbols.push_back({std::string(table.NameOf(entry)), entry.value, line});
  }
  return std::move(report_);
}

}  // namespace korva

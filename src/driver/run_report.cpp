// The run report, collected from the result of each pass-2 line.
#include "driver/run_report.h"

#include "driver/error_reasons.h"
#include "driver/passes.h"
#include "symbols/symbol_table.h"

namespace korva {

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

void RunReportCollector::LineDone(std::string_view text, char letter, const LineResult& result) {
  std::uint32_t line = next_line_;
  line_of_piece_.push_back(line);
  if (!text.empty() && text.back() == '\n') ++next_line_;
  RunReport::Line& record = report_.lines.emplace_back();
  record.line = line;
  record.address = result.start;
  record.next = result.next;
  record.kind = result.kind;
  record.form = result.form;
  record.letter = letter;
  record.origin = result.origin;
  record.reserve = result.reserve;
  if (letter != 0) {
    record.kind = LineKind::kCode;
    record.reason = ReasonText(result.reason);
    // A line read as several pieces is one error line of the source, with its first letter.
    if (report_.errors.empty() || report_.errors.back().line != line) {
      report_.errors.push_back({line, letter, record.reason});
    }
    return;
  }
  if (result.kind == LineKind::kEquate) record.value = result.value;
  const auto count = static_cast<std::uint16_t>(result.byte_count);
  record.first_byte = static_cast<std::uint32_t>(report_.line_bytes.size());
  record.byte_count = count;
  report_.line_bytes.insert(report_.line_bytes.end(), result.byte_data,
                            result.byte_data + result.byte_count);
  if (result.origin) {
    report_.regions.push_back({RunReport::RegionKind::kOrigin, line, result.next, 0, 0});
  } else if (result.reserve) {
    report_.regions.push_back({RunReport::RegionKind::kReserve, line, result.start,
                               static_cast<std::uint16_t>(result.next - result.start), 0});
  } else if (count != 0) {
    CurrentRegion(line).placed += count;
    Place(result.start, result.byte_data, count);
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

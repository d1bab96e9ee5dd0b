#include "core/compare/merged_side.h"

#include "core/base/try.h"
#include "core/base/utf8.h"
#include "core/compare/byte_compare.h"
#include "core/platform/regular_file.h"
#include "core/text/file_stamp.h"
#include "core/text/text_decoding.h"

namespace quendral {
namespace {

// The bytes of lines [from, from + count) of a side, in one piece.
Result<std::string> line_bytes(const CompareSide& side, std::uint64_t from, std::uint64_t count) {
  const std::uint64_t begin = side.line_starts[from], end = side.line_starts[from + count];
  if (side.lines.kind != LineSource::Kind::File) {
    if (end > side.lines.text.size()) return Error::message("compare.cannot_save");
    return side.lines.text.substr(begin, end - begin);
  }
  if (side.stamp && changed_on_disk(side.lines.path, *side.stamp)) return Error::message("compare.cannot_save");
  Result<RegularFile> file = open_regular(side.lines.path.string());
  if (!file) return std::move(file).error();
  Result<std::string> bytes = read_bytes_at(file->fd(), begin, static_cast<std::size_t>(end - begin));
  if (!bytes) return std::move(bytes).error();
  if (bytes->size() != end - begin) return Error::message("compare.cannot_save");
  return bytes;
}

// Appends each line of `bytes` without its line end, as text, then one LF.
Status append_lines(std::string& out, const CompareSide& side, std::string_view bytes) {
  const bool cp1252 = side.lines.kind != LineSource::Kind::Memory && side.encoding == TextEncoding::Windows1252;
  while (!bytes.empty()) {
    const std::size_t lf = bytes.find('\n');
    std::string_view line = bytes.substr(0, lf);
    bytes = lf == std::string_view::npos ? std::string_view() : bytes.substr(lf + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (cp1252) {
      out += decode_utf8_or_cp1252(line, false);
    } else {
      if (!is_valid_utf8(line)) return Error::message("compare.cannot_save");
      out += line;
    }
    out += '\n';
  }
  return {};
}

}  // namespace

Result<std::string> merged_side_text(const TextCompare& text, bool left) {
  std::string out;
  bool last_ends_source = false;
  const CompareSide* last_source = nullptr;
  for (const Hunk& h : text.hunks) {
    const bool from_left = h.copied == Copied::Left || (h.copied == Copied::None && left);
    const CompareSide& side = from_left ? text.left_side : text.right_side;
    const std::uint64_t start = from_left ? h.left_start : h.right_start;
    const std::uint64_t count = from_left ? h.left_len : h.right_len;
    if (count == 0) continue;
    if (start + count >= side.line_starts.size()) return Error::message("compare.cannot_save");
    const std::string bytes = TRY(line_bytes(side, start, count));
    TRY(append_lines(out, side, bytes));
    last_source = &side;
    last_ends_source = start + count == side.line_count();
  }
  if (last_source && last_ends_source && !last_source->ends_with_newline && !out.empty()) out.pop_back();
  return out;
}

}  // namespace quendral

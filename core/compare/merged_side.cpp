#include "core/compare/merged_side.h"

#include <algorithm>

#include "core/base/try.h"
#include "core/base/utf8.h"
#include "core/compare/byte_compare.h"
#include "core/platform/regular_file.h"
#include "core/text/file_stamp.h"
#include "core/text/text_decoding.h"
#include "core/text/text_file.h"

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

// One line of a side: its text and the end it has in its file (empty for a
// last line without one).
struct LineWithEnd {
  std::string text;
  std::string_view end;
};

// The lines [from, from + count) of a side as text, each with the end it
// has in the file.
Result<std::vector<LineWithEnd>> lines_with_ends(const CompareSide& side, std::uint64_t from, std::uint64_t count) {
  const std::string bytes = TRY(line_bytes(side, from, count));
  const bool cp1252 = side.lines.kind != LineSource::Kind::Memory && side.encoding == TextEncoding::Windows1252;
  std::vector<LineWithEnd> out;
  std::string_view rest = bytes;
  for (std::uint64_t index = from; !rest.empty(); ++index) {
    const std::size_t lf = rest.find('\n');
    std::string_view line = rest.substr(0, lf);
    rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
    std::string_view end;
    if (lf != std::string_view::npos && side.lines.kind == LineSource::Kind::Memory) {
      // A text held whole lost its CRs before the LFs: the side says which
      // lines had them.
      end = line_end(side.crlf != std::binary_search(side.other_line_ends.begin(), side.other_line_ends.end(), index));
    } else if (lf != std::string_view::npos) {
      end = line_end(line.ends_with('\r'));
    }
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (cp1252) {
      out.push_back(LineWithEnd{decode_utf8_or_cp1252(line, false), end});
    } else {
      if (!is_valid_utf8(line)) return Error::message("compare.cannot_save");
      out.push_back(LineWithEnd{std::string(line), end});
    }
  }
  return out;
}

}  // namespace

Result<std::string> merged_side_text(const TextCompare& text, bool left) {
  const CompareSide& own = left ? text.left_side : text.right_side;
  const std::string_view main_end = line_end(own.crlf);
  std::string out;
  std::size_t last_end = 0;  // the bytes of the line end last appended
  auto append = [&](const std::string& line, std::string_view end) {
    // A line that had no end (the last of its file) gets one where lines
    // follow it; the end of the text is settled below.
    if (end.empty()) end = main_end;
    out += line;
    out += end;
    last_end = end.size();
  };
  bool last_ends_source = false;
  const CompareSide* last_source = nullptr;
  for (const Hunk& h : text.hunks) {
    const bool from_left = h.copied == Copied::Left || (h.copied == Copied::None && left);
    const CompareSide& side = from_left ? text.left_side : text.right_side;
    const std::uint64_t start = from_left ? h.left_start : h.right_start;
    const std::uint64_t count = from_left ? h.left_len : h.right_len;
    if (count == 0) continue;
    if (start + count >= side.line_starts.size()) return Error::message("compare.cannot_save");
    const std::vector<LineWithEnd> lines = TRY(lines_with_ends(side, start, count));
    if (&side == &own) {
      for (const LineWithEnd& line : lines) append(line.text, line.end);
    } else {
      // Every line keeps its own end: a copied line takes the end of the
      // line it replaces here, and one past those the file's main end.
      const std::uint64_t own_start = left ? h.left_start : h.right_start;
      const std::uint64_t own_count = left ? h.left_len : h.right_len;
      std::vector<LineWithEnd> replaced;
      if (own_count > 0) {
        if (own_start + own_count >= own.line_starts.size()) return Error::message("compare.cannot_save");
        replaced = TRY(lines_with_ends(own, own_start, own_count));
      }
      for (std::size_t i = 0; i < lines.size(); ++i)
        append(lines[i].text, i < replaced.size() ? replaced[i].end : main_end);
    }
    last_source = &side;
    last_ends_source = start + count == side.line_count();
  }
  if (last_source && last_ends_source && !last_source->ends_with_newline) out.resize(out.size() - last_end);
  return out;
}

}  // namespace quendral

/*
 * Turns a file's text into the passages the store keeps, by a route chosen from its path. A code
 * file is scanned into lines, cut into pieces, and the small neighbouring pieces are merged and
 * joined into named passages; other files, and code that gives no passages, go through the general
 * text split. The stored list is that result thinned by a sample when one applies. Order matters
 * throughout, since a passage is later found by its position.
 */
#include "core/store/text_passages.h"

#include <algorithm>

#include "core/base/ascii_case.h"
#include "core/code/code_passages.h"
#include "core/text/white_space.h"

namespace quendral {

// Without a dot the whole path is compared, so a file named just "md" counts as Markdown, while
// "notes.d/readme" yields "d/readme" and does not.
bool is_markdown_path(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  const std::string ext = ascii_lower(dot == std::string_view::npos ? path : path.substr(dot + 1));
  return ext == "md" || ext == "mdx" || ext == "markdown";
}

namespace {

constexpr std::size_t kMergedBytes = 1200;
constexpr std::size_t kLeastBeforeNewPiece = 500;
constexpr std::size_t kLeastNewPiece = 250;

// Lines [first, end) of the scanned file, with the distinct contexts of the pieces merged into it,
// in order of appearance.
struct MergedPassage {
  std::size_t first = 0;
  std::size_t end = 0;
  std::vector<std::string> names;
};

// Small neighbouring pieces of code merged into passages of up to 1,200
// bytes, a passage named by the units it holds.
std::vector<MergedPassage> merge_code_pieces(const std::vector<CodeLine>& lines, const std::vector<CodePiece>& pieces) {
  std::vector<MergedPassage> merged;
  const auto start_new = [&](const CodePiece& piece) {
    MergedPassage m{piece.first_line, piece.end_line, {}};
    if (!piece.context.empty()) m.names.push_back(piece.context);
    merged.push_back(std::move(m));
  };
  for (const CodePiece& piece : pieces) {
    // A passage is one unbroken run of lines, so a piece that does not begin where the last one
    // ended cannot join it.
    if (merged.empty() || piece.first_line != merged.back().end) {
      start_new(piece);
      continue;
    }
    MergedPassage& last = merged.back();
    const std::size_t prev = code_range_size(lines, last.first, last.end);
    const std::size_t here = code_range_size(lines, piece.first_line, piece.end_line);
    const bool piece_empty = piece.first_line == piece.end_line;
    // Two sizeable neighbours stay apart even where they would fit together: 600 bytes followed by
    // 300 makes two passages, while 600 followed by 100 goes on to the size check below.
    if (last.first != last.end && prev >= kLeastBeforeNewPiece && here >= kLeastNewPiece && !piece_empty) {
      start_new(piece);
      continue;
    }
    // The joined size is measured before the piece is added. A single piece over the limit still
    // becomes a passage of its own, as start_new does not measure.
    if (last.first != piece.end_line && code_range_size(lines, last.first, piece.end_line) > kMergedBytes) {
      start_new(piece);
      continue;
    }
    last.end = piece.end_line;
    // A unit's name gives way to the longer context of a part inside it, so the heading does not
    // name both. Only the latest name is looked at.
    if (!last.names.empty() && piece.context.starts_with(last.names.back() + std::string(kContextMark)))
      last.names.pop_back();
    if (!piece.context.empty() &&
        std::find(last.names.begin(), last.names.end(), piece.context) == last.names.end())
      last.names.push_back(piece.context);
  }
  return merged;
}

std::vector<Passage> code_passages_of(std::string_view text, const CommentStyle& style) {
  const std::vector<CodeLine> lines = scan_code_lines(text, style);
  if (lines.empty()) return {};
  std::vector<CodePiece> pieces;
  split_code_into_passages(lines, 0, lines.size(), std::string(), pieces);
  std::vector<Passage> passages;
  for (const MergedPassage& m : merge_code_pieces(lines, pieces)) {
    std::string joined;
    for (std::size_t i = m.first; i < m.end; ++i) {
      if (i != m.first) joined.push_back('\n');
      std::string_view line = lines[i].text;
      while (!line.empty()) {
        // Moves back over UTF-8 continuation bytes, so that the last character is tested and
        // removed whole: for a three-byte one, `back` steps two bytes to its lead byte.
        std::size_t back = line.size() - 1;
        while (back > 0 && (static_cast<unsigned char>(line[back]) & 0xC0) == 0x80) --back;
        if (white_space_length_at(line, back) == 0) break;
        line = line.substr(0, back);
      }
      joined.append(line);
    }
    // Only line breaks are stripped here, which keeps the indentation of the first line that has
    // text.
    const std::size_t lead = joined.find_first_not_of('\n');
    joined = lead == std::string::npos ? std::string() : joined.substr(lead);
    while (!joined.empty() && joined.back() == '\n') joined.pop_back();
    if (trim_white_space(joined).empty()) continue;
    std::string heading;
    for (std::size_t k = 0; k < m.names.size() && k < 3; ++k) heading += (k ? ", " : "") + m.names[k];
    // Four names a, b, c, d give "a, b, c, …".
    if (m.names.size() > 3) heading += ", \xE2\x80\xA6";
    const bool starts = !heading.empty();
    passages.push_back(Passage{std::move(joined), std::move(heading), starts});
  }
  return passages;
}

}  // namespace

std::vector<Passage> passages_of_text(std::string_view text, std::string_view path) {
  if (const auto style = is_code_file(path)) {
    std::vector<Passage> code = code_passages_of(text, *style);
    std::vector<Passage> kept;
    for (Passage& p : code)
      if (auto cut = cut_at_char_boundary(std::move(p))) kept.push_back(std::move(*cut));
    // Tests `code`, whose size the moves above leave unchanged, and not `kept`: when the cut drops
    // all the passages, the result is empty and the general split is not tried.
    if (!code.empty()) return kept;
  }
  return split_text_into_passages(text, is_markdown_path(path));
}

std::vector<Passage> stored_passages_of_text(std::string_view text, std::string_view path) {
  std::vector<Passage> list = passages_of_text(text, path);
  std::vector<std::size_t> marked;
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].starts) marked.push_back(i);
  // The sampler gets the positions of the passages with `starts` set; without a mask the list is
  // kept whole.
  const auto mask = sample_passage_mask(list.size(), marked);
  if (!mask) return list;
  std::vector<Passage> kept;
  kept.reserve(kSampledPassages);
  for (std::size_t i = 0; i < list.size(); ++i)
    if ((*mask)[i]) kept.push_back(std::move(list[i]));
  return kept;
}

}  // namespace quendral

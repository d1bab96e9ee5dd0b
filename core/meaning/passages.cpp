/*
 * Cuts text into overlapping word windows for search by meaning, and thins out long lists of them.
 * Lines are fed to a PassageSplitter, which holds words until a full window, a heading or a blank
 * line makes emit_section hand them to the sink. The splitter carries all state between lines, so
 * one splitter serves one text, and a last emit_section must follow the final line or the held
 * words are lost.
 */
#include "core/meaning/passages.h"

#include "core/base/utf8.h"
#include "core/text/letter_class.h"
#include "core/text/utf8_cut.h"
#include "core/text/white_space.h"

namespace quendral {
namespace {

// Counted over the held words, overlap included: after a full window leaves 20 words, 40 more and
// a blank line close the next passage. With fewer, the paragraphs run together.
constexpr std::size_t kBlankLineCloses = 60;
constexpr std::size_t kLeastLetters = 20;

std::string_view within_bytes(std::string_view text, std::size_t most) {
  if (text.size() <= most) return text;
  return text.substr(0, utf8_cut(text, most));
}

bool is_fence(std::string_view line) {
  return line.size() >= 3 && (line.substr(0, 3) == "```" || line.substr(0, 3) == "~~~");
}

std::size_t count_letters(std::string_view text) {
  std::size_t letters = 0;
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Sequence s = decode_utf8_at(text, at);
    if (s.length == 0) {
      ++at;
      continue;
    }
    const char32_t c = s.code_point;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xAA && is_alphabetic(c))) ++letters;
    at += s.length;
  }
  return letters;
}

}  // namespace

void emit_section(PassageSplitter& splitter, std::size_t keep, const PassageSink& sink) {
  // Without this test the overlap would come out twice: a text of exactly 120 words is emitted
  // once, 20 words stay held, and the closing call finds nothing new.
  if (splitter.new_words > 0) {
    Passage passage;
    for (const std::string& word : splitter.words) {
      if (!passage.text.empty()) passage.text.push_back(' ');
      passage.text.append(word);
    }
    passage.heading = splitter.heading;
    passage.starts = splitter.starts;
    splitter.starts = false;
    const bool starts = passage.starts;
    sink(std::move(passage), starts);
  }
  if (splitter.words.size() > keep)
    splitter.words.erase(splitter.words.begin(),
                         splitter.words.end() - static_cast<std::ptrdiff_t>(keep));
  splitter.new_words = 0;
}

void split_into_passages(PassageSplitter& splitter, std::string_view line, const PassageSink& sink) {
  std::string_view content = trim_white_space(line);
  std::size_t marks = 0;
  while (marks < content.size() && content[marks] == '#') ++marks;
  bool heading = false;
  if (splitter.markdown) {
    if (is_fence(content)) splitter.in_fence = !splitter.in_fence;
    // Inside a fence a line such as "# install" is code, not a heading. Outside one, "#tag" and
    // seven marks stay plain text.
    heading = !splitter.in_fence && marks >= 1 && marks <= 6 && marks < content.size() && content[marks] == ' ';
    if (heading) {
      // Emitted before the heading changes, so the held words keep the old one, and with nothing
      // kept, so no overlap crosses into the new section. The heading's own words then go through
      // the loop below and open the next passage.
      emit_section(splitter, 0, sink);
      content = trim_white_space(content.substr(marks));
      splitter.heading = std::string(content);
      splitter.starts = true;
    }
  }
  if (!heading && content.empty()) {
    if (splitter.words.size() >= kBlankLineCloses) emit_section(splitter, 0, sink);
    return;
  }
  for (std::string_view word : split_at_white_space(content)) {
    splitter.words.emplace_back(within_bytes(word, kPassageBytes));
    ++splitter.new_words;
    // Windows advance by 100 words: 1 to 120, then 101 to 220.
    if (splitter.words.size() == kWindowWords) emit_section(splitter, kOverlapWords, sink);
  }
}

void collect_passage(std::vector<Passage>& list, Passage passage, bool /*starts*/) {
  list.push_back(std::move(passage));
}

std::optional<Passage> cut_at_char_boundary(Passage passage) {
  if (count_letters(passage.text) < kLeastLetters) return std::nullopt;
  if (passage.text.size() > kPassageBytes) passage.text.resize(utf8_cut(passage.text, kPassageBytes));
  return passage;
}

std::optional<std::vector<bool>> sample_passage_mask(std::size_t n, const std::vector<std::size_t>& section_starts) {
  if (n <= kSampledPassages) return std::nullopt;
  std::vector<bool> mask(n, false);
  for (std::size_t i = 0; i < 16; ++i) mask[i] = true;
  for (std::size_t i = n - 4; i < n; ++i) mask[i] = true;
  const std::size_t m = section_starts.size();
  // Up to 128 starts are picked evenly: with 300 of them, j = 1 takes number 2 and j = 127 takes
  // number 297. Picks that are already marked do no harm, as the fill below counts the flags
  // really set.
  const std::size_t c = std::min<std::size_t>(m, 128);
  for (std::size_t j = 0; j < c; ++j) {
    const std::size_t at = section_starts[j * m / c];
    if (at < n) mask[at] = true;
  }
  std::vector<std::size_t> rest;
  for (std::size_t i = 0; i < n; ++i)
    if (!mask[i]) rest.push_back(i);
  const std::size_t k = rest.size();
  // At most 148 flags are set so far, so b is at least 108, and k is larger than b because n is
  // above 256; the steps therefore never hit one index twice. With n = 1000 and no section starts,
  // k is 980 and b is 236, so t = 1 marks rest[4], passage 20.
  const std::size_t b = kSampledPassages - (n - k);
  for (std::size_t t = 0; t < b; ++t) mask[rest[t * k / b]] = true;
  return mask;
}

std::vector<std::uint64_t> vector_sign_bits(std::string_view blob) {
  const std::size_t n = blob.size() < 4 ? 0 : blob.size() - 4;
  std::vector<std::uint64_t> words((n + 63) / 64, 0);
  // The cast makes byte 0xFF count as -1, so its bit stays clear, as it does for zero. Component
  // 70 lands in word 1, bit 6.
  for (std::size_t i = 0; i < n; ++i)
    if (static_cast<signed char>(blob[i]) > 0) words[i / 64] |= std::uint64_t{1} << (i % 64);
  return words;
}

std::vector<Passage> split_text_into_passages(std::string_view text, bool markdown) {
  std::vector<Passage> collected;
  const PassageSink sink = [&](Passage p, bool starts) { collect_passage(collected, std::move(p), starts); };
  PassageSplitter splitter;
  splitter.markdown = markdown;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    if (end < text.size() && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    split_into_passages(splitter, line, sink);
    at = next;
  }
  emit_section(splitter, 0, sink);
  std::vector<Passage> kept;
  for (Passage& p : collected)
    if (auto cut = cut_at_char_boundary(std::move(p))) kept.push_back(std::move(*cut));
  return kept;
}

}  // namespace quendral

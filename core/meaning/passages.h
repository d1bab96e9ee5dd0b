#pragma once
// Passages for search by meaning: a text cut into windows of about a
// hundred words (Markdown headings close a window and name the next), the
// keep-or-drop rule every passage passes before it is embedded, the sample
// kept of a very long text, and the sign bits of a stored vector.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quendral {

struct Passage {
  std::string text;     // at most 1,200 bytes once cut
  std::string heading;  // the last Markdown heading met, or the code units around it
  bool starts = false;  // begins a section: the first passage, or the first after a heading
  bool operator==(const Passage&) const = default;
};

using PassageSink = std::function<void(Passage passage, bool starts)>;

// The state of one text being cut, fed line by line.
struct PassageSplitter {
  std::vector<std::string> words;
  std::string heading;
  std::size_t new_words = 0;
  bool markdown = false;
  bool starts = true;
  bool in_fence = false;
};

inline constexpr std::size_t kPassageBytes = 1200;
inline constexpr std::size_t kWindowWords = 120;
inline constexpr std::size_t kOverlapWords = 20;
inline constexpr std::size_t kSampledPassages = 256;

// Feeds one line (without its line end).
void split_into_passages(PassageSplitter& splitter, std::string_view line, const PassageSink& sink);
// Hands on the held words as one passage when any was added since the last
// one, then keeps only the last `keep` of them.
void emit_section(PassageSplitter& splitter, std::size_t keep, const PassageSink& sink);
// The sink that appends to a list.
void collect_passage(std::vector<Passage>& list, Passage passage, bool starts);
// Drops a passage with fewer than 20 letters; cuts a longer text than 1,200
// bytes at a character boundary.
std::optional<Passage> cut_at_char_boundary(Passage passage);
// Which of `n` passages a long text keeps: none (all of them) up to 256,
// else exactly 256 flags: the first 16, the last 4, up to 128 section
// starts and the rest spread evenly.
std::optional<std::vector<bool>> sample_passage_mask(std::size_t n, const std::vector<std::size_t>& section_starts);
// Bit i set when component i of a stored vector (signed bytes and a
// 4-byte scale) is above zero.
std::vector<std::uint64_t> vector_sign_bits(std::string_view blob);

// A whole text cut in the order above: its lines fed, the rest handed on,
// every passage through cut_at_char_boundary.
std::vector<Passage> split_text_into_passages(std::string_view text, bool markdown);

}  // namespace quendral

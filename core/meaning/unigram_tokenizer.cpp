/*
 * Reads a Unigram tokenizer from its JSON description and turns text into token ids with it.
 * UnigramTokenizer::read checks the description and fills one UnigramData, which the other methods
 * then only read. Encoding runs in a fixed order: the normalising steps, the marking of spaces,
 * the cut into words at the marks, a best-score search in each word, and last the start and end
 * tokens around the result. A description using a kind of step that is not handled here is
 * refused, because ids made without that step would not fit the model.
 */
#include "core/meaning/unigram_tokenizer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "core/base/base64.h"
#include "core/base/utf8.h"

namespace quendral {

namespace {

constexpr std::string_view kMetaspace = "\xe2\x96\x81";  // U+2581
// Taken off the lowest score in the vocabulary, so that an unknown character costs more than any
// single piece.
constexpr double kUnknownPenalty = 10.0;

}  // namespace

// UnigramData is declared in the header, so the types of its members need a
// name outside this file's anonymous namespace.
namespace unigram_detail {

// `is_transparent`, together with std::equal_to<>, lets the piece map be searched with a
// string_view. The search in viterbi does this for every candidate and would otherwise build a
// string each time.
struct PieceHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

// The normaliser's character map: a double-array trie over the bytes of
// what is replaced, whose values are offsets of the replacements (each
// ended by a NUL) in the blob after it.
class CharsMap {
 public:
  // The blob holds a 4-byte trie size, the trie as 4-byte units, then the replacements. A size of
  // 8 means two units in bytes 4 to 11 and replacements from byte 12. Both copies take the numbers
  // in the machine's own byte order. An empty blob is a valid map that replaces nothing.
  static std::optional<CharsMap> read(std::string_view bytes) {
    CharsMap map;
    if (bytes.empty()) return map;
    if (bytes.size() < 4) return std::nullopt;
    std::uint32_t trie_size = 0;
    std::memcpy(&trie_size, bytes.data(), 4);
    // The subtraction cannot wrap, as shorter blobs were refused above. A size that is zero, not a
    // multiple of 4 or larger than what follows makes the whole map unreadable.
    if (trie_size % 4 != 0 || trie_size > bytes.size() - 4 || trie_size == 0) return std::nullopt;
    map.units_.resize(trie_size / 4);
    std::memcpy(map.units_.data(), bytes.data() + 4, trie_size);
    map.replacements_ = std::string(bytes.substr(4 + trie_size));
    return map;
  }
  bool empty() const { return units_.empty(); }
  // The longest prefix of `text` in the map: its length and replacement.
  std::optional<std::pair<std::size_t, std::string_view>> longest_prefix(std::string_view text) const {
    std::optional<std::pair<std::size_t, std::string_view>> found;
    if (units_.empty()) return found;
    // `node` is the index where the children of the current state begin; XOR with a byte gives
    // that byte's child. Each index is checked before use, so a damaged map ends the search and
    // does not read outside the units.
    std::size_t node = offset(units_[0]);
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto byte = static_cast<unsigned char>(text[i]);
      node ^= byte;
      if (node >= units_.size()) break;
      const std::uint32_t unit = units_[node];
      // The label keeps bit 31, which marks value units, so such a unit can never pass for a child
      // reached by a byte.
      if (label(unit) != byte) break;
      node ^= offset(unit);
      if (node >= units_.size()) break;
      // The value sits in the unit at the children's base itself. A hit is kept while the walk
      // goes on, so a longer match later replaces it: with "a" and "abc" in the map, "abd" still
      // gives "a".
      if (has_leaf(unit)) {
        const std::uint32_t value = units_[node] & 0x7fffffffu;
        if (value >= replacements_.size()) break;
        const std::string_view rest = std::string_view(replacements_).substr(value);
        // The length is in bytes, and an empty replacement is a valid hit that deletes the text.
        found = std::pair{i + 1, rest.substr(0, rest.find('\0'))};
      }
    }
    return found;
  }

 private:
  static bool has_leaf(std::uint32_t unit) { return ((unit >> 8) & 1u) != 0; }
  static std::uint32_t label(std::uint32_t unit) { return unit & ((1u << 31) | 0xffu); }
  // The offset is the upper 22 bits, shifted left by 8 more when bit 9 is set, since 512 >> 6 is
  // 8: upper bits of 3 give 3 or 768.
  static std::size_t offset(std::uint32_t unit) { return (unit >> 10) << ((unit & (1u << 9)) >> 6); }

  std::vector<std::uint32_t> units_;
  std::string replacements_;
};

// One step of the normaliser; `kind` says which of the other fields count. `content` serves both
// replacing kinds, `left` and `right` only strip.
struct NormalizeStep {
  enum class Kind { chars_map, replace_text, replace_run, strip } kind;
  CharsMap map;
  std::string from;         // replace_text: the text; replace_run: the character
  std::size_t at_least = 0;  // replace_run: the shortest run replaced
  std::string content;
  bool left = false;
  bool right = false;
};

}  // namespace unigram_detail

namespace {

using unigram_detail::CharsMap;
using unigram_detail::NormalizeStep;
using unigram_detail::PieceHash;

// Goes left to right and takes the longest match at each place; what was put in is not searched
// again. A place without a match is copied as a whole character, so the next search does not begin
// inside one.
std::string apply_chars_map(const CharsMap& map, std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    if (auto hit = map.longest_prefix(text.substr(at))) {
      out += hit->second;
      at += hit->first;
      continue;
    }
    const Utf8Sequence one = decode_utf8_at(text, at);
    // A byte that is not valid UTF-8 becomes U+FFFD, and stepping over just that byte keeps the
    // loop moving.
    if (one.length == 0) {
      out += "\xef\xbf\xbd";
      ++at;
      continue;
    }
    out += text.substr(at, one.length);
    at += one.length;
  }
  return out;
}

// Matches do not overlap: "aa" to "b" turns "aaa" into "ba". An empty `from` would match without
// moving on, hence the early return.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(text);
  std::string out;
  for (std::size_t at = 0;;) {
    const std::size_t hit = text.find(from, at);
    if (hit == std::string_view::npos) {
      out += text.substr(at);
      return out;
    }
    out += text.substr(at, hit - at);
    out += to;
    at = hit + from.size();
  }
}

// Every run of at least `at_least` copies of `unit` replaced by `to`.
std::string replace_runs(std::string_view text, std::string_view unit, std::size_t at_least, std::string_view to) {
  // With a space as `unit`, `at_least` 2 and "_" as `to`, "a  b c" becomes "a_b c". `unit` must
  // not be empty, or the count of the run would never end.
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t run = 0;
    while (text.substr(at + run * unit.size()).starts_with(unit)) ++run;
    // The test for `run` above 0 matters when `at_least` is 0: an empty run would otherwise insert
    // `to` without advancing.
    if (run >= at_least && run > 0) {
      out += to;
      at += run * unit.size();
    } else if (run > 0) {
      // A run that is too short is copied whole; taken byte by byte it would be counted again from
      // its second copy.
      out += text.substr(at, run * unit.size());
      at += run * unit.size();
    } else {
      out += text[at++];
    }
  }
  return out;
}

// A pattern "C{n,}": one character (not a pattern's own sign) repeated at
// least n times, the only kind such tokenizers use.
std::optional<std::pair<std::string, std::size_t>> character_run(std::string_view pattern) {
  const Utf8Sequence first = decode_utf8_at(pattern, 0);
  if (first.length == 0 || std::string_view("\\.[](){}*+?|^$").find(pattern[0]) != std::string_view::npos)
    return std::nullopt;
  std::string_view rest = pattern.substr(first.length);
  // For " {2,}" the rest is "{2,}", the shortest form accepted, and the digits are "2".
  if (!rest.starts_with('{') || !rest.ends_with(",}") || rest.size() < 4) return std::nullopt;
  const std::string_view digits = rest.substr(1, rest.size() - 3);
  // Four digits at most, so the conversion below can neither fail nor overflow.
  if (digits.size() > 4 || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  return std::pair{std::string(pattern.substr(0, first.length)), static_cast<std::size_t>(std::stoul(std::string(digits)))};
}

Error bad_tokenizer(std::string what) { return Error::message("tokenizer.bad", {{"what", std::move(what)}}); }

}  // namespace

// All that encoding needs, filled once by UnigramTokenizer::read. Ids are positions in the file's
// vocabulary.
struct UnigramData {
  std::vector<NormalizeStep> normalize;
  // When false, pretokenized leaves the text as it is and encode searches it as one word.
  bool metaspace = false;
  // Holds unless the file says otherwise, as does `split`.
  bool prepend = true;
  bool split = true;
  std::string replacement{kMetaspace};
  // Piece to id and score. Special tokens and empty pieces are left out, so typed text can never
  // produce a special token through a match here.
  std::unordered_map<std::string, std::pair<std::uint32_t, double>, PieceHash, std::equal_to<>> pieces;
  // In bytes, like the lengths in viterbi, whose inner loop it bounds.
  std::size_t longest_piece = 0;
  // Counts every entry of the file, also those left out of `pieces`.
  std::size_t vocabulary = 0;
  // When none, unknown characters leave no token at all.
  std::optional<std::uint32_t> unk_id;
  double unk_score = 0;
  std::vector<std::uint32_t> before;  // the start token(s)
  std::vector<std::uint32_t> after;   // the end token(s)

  // Each step works on the result of the one before, so their order in the file matters.
  std::string normalized(std::string_view text) const {
    std::string out(text);
    for (const NormalizeStep& step : normalize) {
      switch (step.kind) {
        case NormalizeStep::Kind::chars_map: out = apply_chars_map(step.map, out); break;
        case NormalizeStep::Kind::replace_text: out = replace_all(out, step.from, step.content); break;
        case NormalizeStep::Kind::replace_run: out = replace_runs(out, step.from, step.at_least, step.content); break;
        case NormalizeStep::Kind::strip: {
          std::string_view v(out);
          while (step.left && !v.empty() && (v.front() == ' ' || v.front() == '\t' || v.front() == '\n')) v.remove_prefix(1);
          while (step.right && !v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\n')) v.remove_suffix(1);
          // The view looks into `out`, so a new string is built before `out` is replaced.
          out = std::string(v);
          break;
        }
      }
    }
    return out;
  }

  // "a b" becomes the mark, "a", the mark, "b". Text that already begins with a space has its mark
  // from the replacement and gets no second one; empty text stays empty and yields no content
  // tokens.
  std::string pretokenized(std::string_view text) const {
    if (!metaspace || text.empty()) return std::string(text);
    std::string out = replace_all(text, " ", replacement);
    if (prepend && !std::string_view(out).starts_with(replacement)) out = replacement + out;
    return out;
  }

  // The best split of one word into pieces (Viterbi over the pieces'
  // scores), runs of unknown characters as one unknown token.
  void viterbi(std::string_view word, std::vector<std::uint32_t>& ids) const {
    // best[i] describes the best split of the first i bytes: its score, where its last piece
    // begins, and that piece's id.
    struct Best {
      double score = -std::numeric_limits<double>::infinity();
      std::size_t from = 0;
      std::optional<std::uint32_t> id;  // none: unknown
      bool reached = false;
    };
    std::vector<Best> best(word.size() + 1);
    best[0].score = 0;
    best[0].reached = true;
    for (std::size_t at = 0; at < word.size(); ++at) {
      // Offsets inside a character are never reached, as each step below covers whole characters.
      if (!best[at].reached) continue;
      const Utf8Sequence first = decode_utf8_at(word, at);
      const std::size_t char_len = first.length == 0 ? 1 : first.length;
      bool single = false;
      // Candidates grow by whole characters; a broken byte counts as a character of its own.
      for (std::size_t len = char_len; at + len <= word.size() && len <= longest_piece;) {
        if (auto it = pieces.find(word.substr(at, len)); it != pieces.end()) {
          if (len == char_len) single = true;
          const double score = best[at].score + it->second.second;
          Best& end = best[at + len];
          // With scores a -1, b -2 and ab -2.5, "ab" ends at -2.5, and "a" then "b" at -3 does not
          // replace it. An equal score does not either, so the split found first stays.
          if (!end.reached || score > end.score) end = Best{score, at, it->second.first, true};
        }
        const Utf8Sequence next = decode_utf8_at(word, at + len);
        len += next.length == 0 ? 1 : next.length;
      }
      // A character that is no piece by itself gets an unknown step, even if longer pieces begin
      // with it. This way every character can be passed and the end of the word is always reached.
      if (!single) {
        const double score = best[at].score + unk_score;
        Best& end = best[at + char_len];
        if (!end.reached || score > end.score) end = Best{score, at, std::nullopt, true};
      }
    }
    std::vector<std::optional<std::uint32_t>> path;
    // Follows the links from the end back to 0, which gives the pieces in reverse order.
    for (std::size_t at = word.size(); at > 0; at = best[at].from) path.push_back(best[at].id);
    std::reverse(path.begin(), path.end());
    bool last_unknown = false;
    for (const auto& id : path) {
      if (!id) {
        // Three unknown characters in a row give one token. The flag lives for one call, so
        // unknown runs in two neighbouring words give one token each.
        if (!last_unknown && unk_id) ids.push_back(*unk_id);
        last_unknown = true;
        continue;
      }
      last_unknown = false;
      ids.push_back(*id);
    }
  }
};

namespace {

// Adds to `steps` in file order and flattens nested sequences. After an error `steps` may be
// partly filled; the caller then gives up the whole tokenizer.
Status read_normalizer(const nlohmann::json& n, std::vector<NormalizeStep>& steps) {
  if (n.is_null()) return {};
  if (!n.is_object() || !n.contains("type")) return bad_tokenizer("normalizer");
  const std::string type = n.value("type", "");
  if (type == "Sequence") {
    for (const auto& inner : n.value("normalizers", nlohmann::json::array()))
      if (Status s = read_normalizer(inner, steps); !s) return s;
    return {};
  }
  NormalizeStep step{};
  if (type == "Precompiled") {
    const auto& text = n.value("precompiled_charsmap", nlohmann::json());
    // A null map asks for no replacement, so no step is added; a member of another kind is an
    // error.
    if (text.is_null()) return {};
    if (!text.is_string()) return bad_tokenizer("precompiled_charsmap");
    auto bytes = decode_base64(text.get<std::string>());
    if (!bytes) return bad_tokenizer("precompiled_charsmap");
    auto map = CharsMap::read(*bytes);
    if (!map) return bad_tokenizer("precompiled_charsmap");
    step.kind = NormalizeStep::Kind::chars_map;
    step.map = std::move(*map);
  } else if (type == "Replace") {
    const auto& pattern = n.value("pattern", nlohmann::json());
    if (!n.value("content", nlohmann::json()).is_string() || !pattern.is_object()) return bad_tokenizer("Replace");
    // Indexing a const object needs the key to exist, which the test above has proved.
    step.content = n["content"].get<std::string>();
    if (pattern.contains("String") && pattern["String"].is_string()) {
      step.kind = NormalizeStep::Kind::replace_text;
      step.from = pattern["String"].get<std::string>();
    } else if (pattern.contains("Regex") && pattern["Regex"].is_string()) {
      // A general pattern is refused, since replace_runs can only repeat a single character.
      auto run = character_run(pattern["Regex"].get<std::string>());
      if (!run) return bad_tokenizer("Replace pattern");
      step.kind = NormalizeStep::Kind::replace_run;
      step.from = run->first;
      step.at_least = run->second;
    } else {
      return bad_tokenizer("Replace pattern");
    }
  } else if (type == "Strip") {
    step.kind = NormalizeStep::Kind::strip;
    // The "strip_left" form wins over the shorter "left"; with neither, that side is left alone.
    step.left = n.value("strip_left", n.value("left", false));
    step.right = n.value("strip_right", n.value("right", false));
  } else {
    return bad_tokenizer("normalizer " + type);
  }
  steps.push_back(std::move(step));
  return {};
}

Status read_pretokenizer(const nlohmann::json& p, UnigramData& data) {
  if (p.is_null()) return {};
  if (!p.is_object()) return bad_tokenizer("pre_tokenizer");
  const std::string type = p.value("type", "");
  if (type == "Sequence") {
    for (const auto& inner : p.value("pretokenizers", nlohmann::json::array()))
      if (Status s = read_pretokenizer(inner, data); !s) return s;
    return {};
  }
  // Accepted without effect: no flag is set, and words are cut only at the marks of a Metaspace
  // entry.
  if (type == "WhitespaceSplit") return {};
  if (type != "Metaspace") return bad_tokenizer("pre_tokenizer " + type);
  data.metaspace = true;
  if (p.contains("replacement") && p["replacement"].is_string()) data.replacement = p["replacement"].get<std::string>();
  // The scheme wins over the older flag when both are present; any scheme but "never" puts a mark
  // in front of the text.
  if (p.contains("prepend_scheme") && p["prepend_scheme"].is_string())
    data.prepend = p["prepend_scheme"].get<std::string>() != "never";
  else if (p.contains("add_prefix_space") && p["add_prefix_space"].is_boolean())
    data.prepend = p["add_prefix_space"].get<bool>();
  if (p.contains("split") && p["split"].is_boolean()) data.split = p["split"].get<bool>();
  return {};
}

// The template's own table comes first, with the first of its ids; then the pieces. Tokens flagged
// special are not among the pieces, so the caller has one more search for them.
std::optional<std::uint32_t> special_id(const nlohmann::json& specials, const std::string& name,
                                        const UnigramData& data) {
  if (specials.is_object() && specials.contains(name)) {
    const auto& ids = specials[name].value("ids", nlohmann::json::array());
    if (ids.is_array() && !ids.empty() && ids[0].is_number_unsigned()) return ids[0].get<std::uint32_t>();
  }
  if (auto it = data.pieces.find(name); it != data.pieces.end()) return it->second.first;
  return std::nullopt;
}

// Must run after the vocabulary loop, because special_id looks into the finished pieces.
Status read_post_processor(const nlohmann::json& p, const nlohmann::json& vocab, UnigramData& data) {
  if (p.is_null()) return {};
  if (!p.is_object()) return bad_tokenizer("post_processor");
  const std::string type = p.value("type", "");
  // Searches the raw vocabulary, which still holds the special tokens; the position found is the
  // id.
  auto id_of = [&](const std::string& name) -> std::optional<std::uint32_t> {
    for (std::size_t i = 0; i < vocab.size(); ++i)
      if (vocab[i].is_array() && !vocab[i].empty() && vocab[i][0] == name) return static_cast<std::uint32_t>(i);
    return std::nullopt;
  };
  if (type == "RobertaProcessing" || type == "BertProcessing") {
    for (const char* which : {"cls", "sep"}) {
      // Each member is a pair of token text and id, and only the id is used: "cls" goes before the
      // text, "sep" after it.
      const auto& pair = p.value(which, nlohmann::json());
      if (!pair.is_array() || pair.size() != 2 || !pair[1].is_number_unsigned()) return bad_tokenizer("post_processor");
      (std::string_view(which) == "cls" ? data.before : data.after).push_back(pair[1].get<std::uint32_t>());
    }
    return {};
  }
  if (type != "TemplateProcessing") return bad_tokenizer("post_processor " + type);
  const auto& single = p.value("single", nlohmann::json::array());
  const auto& specials = p.value("special_tokens", nlohmann::json::object());
  // The text's place in the template divides the tokens: a start token, the text, an end token
  // puts the first in `before` and the last in `after`. Without a text part all go in `before`.
  bool seen_text = false;
  for (const auto& part : single) {
    if (part.contains("Sequence")) {
      seen_text = true;
      continue;
    }
    if (!part.contains("SpecialToken") || !part["SpecialToken"].value("id", nlohmann::json()).is_string())
      return bad_tokenizer("post_processor");
    const std::string name = part["SpecialToken"]["id"].get<std::string>();
    auto id = special_id(specials, name, data);
    if (!id) id = id_of(name);
    if (!id) return bad_tokenizer("special token " + name);
    (seen_text ? data.after : data.before).push_back(*id);
  }
  return {};
}

}  // namespace

Result<UnigramTokenizer> UnigramTokenizer::read(std::string_view json) {
  // A member of another kind than the one read (a text where a flag
  // belongs) makes the reader throw: the file is not a tokenizer then.
  try {
    const nlohmann::json doc = nlohmann::json::parse(json, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return bad_tokenizer("not JSON");
    const auto& model = doc.value("model", nlohmann::json());
    if (!model.is_object() || model.value("type", "") != "Unigram") return bad_tokenizer("not a Unigram model");
    const auto& vocab = model.value("vocab", nlohmann::json());
    // The upper limit lets every position be held as a 32-bit id.
    if (!vocab.is_array() || vocab.empty() || vocab.size() > std::numeric_limits<std::uint32_t>::max())
      return bad_tokenizer("vocab");
    auto data = std::make_shared<UnigramData>();
    // Special tokens are never matched inside text.
    std::vector<std::string> special;
    for (const auto& added : doc.value("added_tokens", nlohmann::json::array()))
      if (added.is_object() && added.value("special", false) && added.value("content", nlohmann::json()).is_string())
        special.push_back(added["content"].get<std::string>());
    double min_score = std::numeric_limits<double>::infinity();
    data->vocabulary = vocab.size();
    for (std::size_t i = 0; i < vocab.size(); ++i) {
      const auto& entry = vocab[i];
      if (!entry.is_array() || entry.size() != 2 || !entry[0].is_string() || !entry[1].is_number())
        return bad_tokenizer("vocab entry " + std::to_string(i));
      std::string piece = entry[0].get<std::string>();
      const double score = entry[1].get<double>();
      // Taken before entries are skipped, so the scores of special tokens also count towards the
      // lowest.
      min_score = std::min(min_score, score);
      // Skipped entries still use up their position, which keeps the later ids in step with the
      // file.
      if (piece.empty() || std::find(special.begin(), special.end(), piece) != special.end()) continue;
      data->longest_piece = std::max(data->longest_piece, piece.size());
      // Of two equal pieces the first keeps its id and score. The length is taken above because
      // the text is moved away here.
      data->pieces.try_emplace(std::move(piece), static_cast<std::uint32_t>(i), score);
    }
    // A lowest score of -12 makes an unknown character cost -22.
    data->unk_score = min_score - kUnknownPenalty;
    if (const auto& unk = model.value("unk_id", nlohmann::json()); unk.is_number_unsigned()) {
      // Compared at 64 bits, before the narrowing below could turn a large number into a small
      // valid one.
      if (unk.get<std::uint64_t>() >= vocab.size()) return bad_tokenizer("unk_id");
      data->unk_id = unk.get<std::uint32_t>();
    }
    if (Status s = read_normalizer(doc.value("normalizer", nlohmann::json()), data->normalize); !s) return s.error();
    if (Status s = read_pretokenizer(doc.value("pre_tokenizer", nlohmann::json()), *data); !s) return s.error();
    if (Status s = read_post_processor(doc.value("post_processor", nlohmann::json()), vocab, *data); !s)
      return s.error();
    // The post-processor takes ids from the file as they are, so their range is checked here, once
    // for both lists.
    for (const auto* framing : {&data->before, &data->after})
      for (std::uint32_t id : *framing)
        if (id >= vocab.size()) return bad_tokenizer("special token id " + std::to_string(id));
    UnigramTokenizer tokenizer;
    tokenizer.data_ = std::move(data);
    return tokenizer;
  } catch (const nlohmann::json::exception&) {
    return bad_tokenizer("not a tokenizer");
  }
}

std::string UnigramTokenizer::normalize(std::string_view text) const {
  return data_->pretokenized(data_->normalized(text));
}

std::vector<std::uint32_t> UnigramTokenizer::encode(std::string_view text, std::size_t max_tokens) const {
  const std::string prepared = normalize(text);
  std::vector<std::uint32_t> content;
  const std::string_view whole(prepared);
  const std::string& mark = data_->replacement;
  // An empty mark would be found at every place without moving on, so such text is searched whole,
  // as it is when splitting is off.
  if (!data_->metaspace || !data_->split || mark.empty()) {
    data_->viterbi(whole, content);
  } else {
    // Words begin at each mark.
    std::size_t start = 0;
    while (start < whole.size()) {
      // The search starts behind a mark that opens the word, or it would find that same mark
      // again. With the 3-byte mark, "▁ab▁c" is cut at byte 5 into "▁ab" and "▁c". A first word
      // without a mark runs up to the next one.
      std::size_t next = whole.find(mark, start + (whole.substr(start).starts_with(mark) ? mark.size() : 0));
      if (next == std::string_view::npos) next = whole.size();
      data_->viterbi(whole.substr(start, next - start), content);
      start = next;
    }
  }
  const std::size_t framing = data_->before.size() + data_->after.size();
  // Only the content is cut: a limit of 512 with two framing tokens leaves room for 510. The
  // framing itself is kept whole even when the limit is smaller than it.
  const std::size_t room = max_tokens > framing ? max_tokens - framing : 0;
  if (content.size() > room) content.resize(room);
  std::vector<std::uint32_t> ids = data_->before;
  ids.insert(ids.end(), content.begin(), content.end());
  ids.insert(ids.end(), data_->after.begin(), data_->after.end());
  return ids;
}

std::size_t UnigramTokenizer::vocabulary_size() const { return data_->vocabulary; }

}  // namespace quendral

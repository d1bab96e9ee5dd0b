/*
 * Turns text into token ids and back by byte-level pair merging, set up from a tokenizer.json.
 * Encoding works from the outside in: added tokens are cut out of the raw text, the stretches
 * between them are normalised and split by the pattern, and each piece is merged part by part.
 * Decoding reverses only the byte spelling, so it yields raw bytes that can end inside a
 * character. The incremental decoder covers that by holding back an unfinished end until later ids
 * complete it.
 */
#include "core/models/bpe_tokenizer.h"

#include <algorithm>
#include <climits>

#include <nlohmann/json.hpp>

#include "core/base/utf8.h"
#include "core/platform/loaded_pcre2.h"
#include "core/text/normal_form.h"

namespace quendral {

// Owns the compiled pattern and frees it through the library that compiled it. It is shared by
// pointer and not copied, as two copies would free the same code.
struct BpeTokenizer::Pattern {
  const Pcre2Library* lib = nullptr;
  pcre2_code_8* code = nullptr;
  ~Pattern() {
    if (code != nullptr) lib->pcre2_code_free_8(code);
  }
};

namespace {

// GPT-2's byte-level alphabet: the printable bytes stand for themselves, the
// others for the code points from U+0100 on, in byte order.
const std::vector<std::string>& byte_spelling() {
  static const std::vector<std::string> table = [] {
    std::vector<std::string> out(256);
    int next = 256;
    for (int b = 0; b < 256; ++b) {
      // A space is the 33rd byte outside these ranges, so it becomes U+0120; a newline becomes
      // U+010A. The last one, 0xAD, gets U+0143.
      const bool printable = (b >= '!' && b <= '~') || (b >= 0xA1 && b <= 0xAC) || (b >= 0xAE && b <= 0xFF);
      append_utf8(out[b], static_cast<char32_t>(printable ? b : next++));
    }
    return out;
  }();
  return table;
}

const std::unordered_map<std::string, unsigned char>& byte_of_spelling() {
  static const std::unordered_map<std::string, unsigned char> table = [] {
    std::unordered_map<std::string, unsigned char> out;
    for (int b = 0; b < 256; ++b) out[byte_spelling()[b]] = static_cast<unsigned char>(b);
    return out;
  }();
  return table;
}

// The Split pattern of the pre-tokenizer, alone or in a sequence.
const nlohmann::json* split_pattern(const nlohmann::json& pre) {
  if (!pre.is_object()) return nullptr;
  if (pre.value("type", "") == "Split" && pre.contains("pattern") && pre["pattern"].contains("Regex"))
    return &pre["pattern"]["Regex"];
  // The search goes depth first and the first Split with a Regex wins. The pointer reaches into
  // the document and is valid only as long as that is.
  if (pre.value("type", "") == "Sequence" && pre.contains("pretokenizers"))
    for (const auto& p : pre["pretokenizers"])
      if (const auto* found = split_pattern(p)) return found;
  return nullptr;
}

ModelRead<BpeTokenizer> tokenizer_failed(std::string text) { return ModelRead<BpeTokenizer>::failed(std::move(text)); }

}  // namespace

ModelRead<BpeTokenizer> BpeTokenizer::from_json(std::string_view json) {
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(json);
  } catch (const nlohmann::json::exception& e) {
    return tokenizer_failed(e.what());
  }
  // A member of another kind than the form has (a number for a type, say)
  // throws on reading; it ends the reading like any other fault.
  try {
    return from_document(doc);
  } catch (const nlohmann::json::exception& e) {
    return tokenizer_failed(std::string("tokenizer.json: ") + e.what());
  }
}

ModelRead<BpeTokenizer> BpeTokenizer::from_document(const nlohmann::json& doc) {
  if (!doc.is_object() || !doc.contains("model") || !doc["model"].is_object())
    return tokenizer_failed("tokenizer.json: no model");
  const auto& model = doc.at("model");
  if (model.value("type", "BPE") != "BPE" || !model.contains("vocab") || !model["vocab"].is_object() ||
      !model.contains("merges") || !model["merges"].is_array())
    return tokenizer_failed("tokenizer.json: not a BPE model");
  BpeTokenizer t;
  for (const auto& [token, id] : model["vocab"].items()) {
    // The bound of 2^24 also limits the table below, which grows to the highest id: a single entry
    // with id 7 makes it 8 long, with the unused slots left empty.
    if (!id.is_number_unsigned() || id.get<std::uint64_t>() >= (1u << 24))
      return tokenizer_failed("tokenizer.json: bad id for " + token);
    const std::uint32_t n = id.get<std::uint32_t>();
    t.vocab_[token] = n;
    if (t.id_to_token_.size() <= n) t.id_to_token_.resize(n + 1);
    t.id_to_token_[n] = token;
  }
  std::uint32_t rank = 0;
  for (const auto& merge : model["merges"]) {
    std::string key;
    if (merge.is_string()) key = merge.get<std::string>();
    else if (merge.is_array() && merge.size() == 2 && merge[0].is_string() && merge[1].is_string())
      key = merge[0].get<std::string>() + " " + merge[1].get<std::string>();
    else
      return tokenizer_failed("tokenizer.json: bad merge");
    // The rank is the position in the list, and lower ranks merge first. A repeated pair keeps its
    // first rank, though the count still moves on.
    t.merge_rank_.emplace(std::move(key), rank++);
  }
  if (doc.contains("added_tokens") && doc["added_tokens"].is_array()) {
    for (const auto& a : doc["added_tokens"]) {
      if (!a.is_object() || !a.contains("content") || !a["content"].is_string() || !a.contains("id") ||
          !a["id"].is_number_unsigned() || a["id"].get<std::uint64_t>() >= (1u << 24))
        return tokenizer_failed("tokenizer.json: bad added token");
      Added added{a["content"].get<std::string>(), a["id"].get<std::uint32_t>(), a.value("special", false)};
      // An empty token would match everywhere in `encode` without moving it forward.
      if (added.content.empty()) continue;
      if (t.id_to_token_.size() <= added.id) t.id_to_token_.resize(added.id + 1);
      t.id_to_token_[added.id] = added.content;
      t.added_.push_back(std::move(added));
    }
    // `encode` takes the first token that matches, so longer ones must come first: with "a" and
    // "ab" added, "abc" starts with "ab".
    std::stable_sort(t.added_.begin(), t.added_.end(),
                     [](const Added& a, const Added& b) { return a.content.size() > b.content.size(); });
  }
  if (doc.contains("normalizer") && doc["normalizer"].is_object()) {
    const auto& n = doc["normalizer"];
    t.nfc_ = n.value("type", "") == "NFC";
    if (n.value("type", "") == "Sequence" && n.contains("normalizers"))
      for (const auto& each : n["normalizers"]) t.nfc_ = t.nfc_ || (each.is_object() && each.value("type", "") == "NFC");
  }
  if (const auto* regex = doc.contains("pre_tokenizer") ? split_pattern(doc["pre_tokenizer"]) : nullptr) {
    if (!regex->is_string()) return tokenizer_failed("tokenizer.json: bad split pattern");
    auto lib = pcre2_library();
    if (!lib) return tokenizer_failed("tokenizer.json: the split pattern needs " + std::string(kPcre2LibraryFile));
    auto pattern = std::make_shared<Pattern>();
    pattern->lib = *lib;
    const std::string source = regex->get<std::string>();
    int code = 0;
    PCRE2_SIZE at = 0;
    // With these flags the pattern works on UTF-8 characters rather than bytes, and classes such
    // as \w and \d follow Unicode properties.
    pattern->code = (*lib)->pcre2_compile_8(reinterpret_cast<PCRE2_SPTR8>(source.data()), source.size(),
                                            PCRE2_UTF | PCRE2_UCP, &code, &at, nullptr);
    if (pattern->code == nullptr) {
      PCRE2_UCHAR8 words[256];
      (*lib)->pcre2_get_error_message_8(code, words, sizeof words);
      return tokenizer_failed("tokenizer.json: split pattern: " + std::string(reinterpret_cast<char*>(words)));
    }
    t.pattern_ = std::move(pattern);
  }
  return {std::move(t), {}};
}

std::optional<std::uint32_t> BpeTokenizer::token_id(std::string_view token) const {
  for (const Added& a : added_)
    if (a.content == token) return a.id;
  if (auto found = vocab_.find(std::string(token)); found != vocab_.end()) return found->second;
  return std::nullopt;
}

// Starts from one part per byte and joins the adjacent pair of lowest rank until no known pair is
// left. With "a b" ranked 0 and "ab ab" ranked 1, "abab" goes from a, b, a, b to ab, ab and then
// to abab.
void BpeTokenizer::encode_piece(std::string_view bytes, std::vector<std::uint32_t>& out) const {
  std::vector<std::string> parts;
  for (unsigned char b : bytes) parts.push_back(byte_spelling()[b]);
  while (parts.size() > 1) {
    std::uint32_t best = UINT32_MAX;
    std::size_t at = 0;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
      // The space can serve as separator because a space byte inside a part is spelled U+0120.
      auto found = merge_rank_.find(parts[i] + " " + parts[i + 1]);
      if (found != merge_rank_.end() && found->second < best) {
        best = found->second;
        at = i;
      }
    }
    if (best == UINT32_MAX) break;
    // These are copies, since the loop below moves parts out while it still compares with them.
    const std::string left = parts[at], right = parts[at + 1];
    std::vector<std::string> merged;
    // Every occurrence merges in one pass, left to right without overlap: a, a, a becomes aa, a.
    for (std::size_t i = 0; i < parts.size(); ++i) {
      if (i + 1 < parts.size() && parts[i] == left && parts[i + 1] == right) {
        merged.push_back(left + right);
        ++i;
      } else {
        merged.push_back(std::move(parts[i]));
      }
    }
    parts = std::move(merged);
  }
  for (const std::string& p : parts) {
    if (auto found = vocab_.find(p); found != vocab_.end()) {
      out.push_back(found->second);
    } else {
      // A part the vocabulary lacks falls back to its bytes, each its own
      // token when the vocabulary has them.
      for (const char32_t c : to_code_points(p)) {
        std::string one;
        append_utf8(one, c);
        if (auto byte = vocab_.find(one); byte != vocab_.end()) out.push_back(byte->second);
      }
    }
  }
}

// `at` is where the next search starts and `gap` is the end of the last match; text the pattern
// skips becomes a piece of its own. With the pattern [a-z]+, "ab, cd" gives "ab", then the comma
// and space together, then "cd".
ModelRead<bool> BpeTokenizer::encode_plain(std::string_view raw, std::vector<std::uint32_t>& out) const {
  const std::string text = nfc_ ? to_nfc(raw) : to_valid_utf8(raw);
  if (!pattern_) {
    encode_piece(text, out);
    return {true, {}};
  }
  const Pcre2Library& lib = *pattern_->lib;
  pcre2_match_data_8* match = lib.pcre2_match_data_create_from_pattern_8(pattern_->code, nullptr);
  if (match == nullptr) return ModelRead<bool>::failed("out of memory");
  std::size_t at = 0, gap = 0;
  std::string failure;
  while (at < text.size()) {
    // The search gets the whole text and an offset, not a cut string, so lookbehinds still see
    // what came before. Skipping the UTF check makes valid UTF-8 and an offset on a character
    // boundary preconditions.
    const int rc = lib.pcre2_match_8(pattern_->code, reinterpret_cast<PCRE2_SPTR8>(text.data()), text.size(), at,
                                     PCRE2_NO_UTF_CHECK, match, nullptr);
    if (rc == PCRE2_ERROR_NOMATCH) break;
    if (rc < 0) {
      failure = "split pattern failed (" + std::to_string(rc) + ")";
      break;
    }
    const PCRE2_SIZE* ov = lib.pcre2_get_ovector_pointer_8(match);
    const std::size_t start = ov[0], end = ov[1];
    if (start > gap) encode_piece(std::string_view(text).substr(gap, start - gap), out);
    if (end > start) encode_piece(std::string_view(text).substr(start, end - start), out);
    gap = end;
    // After an empty match `gap` stays before the character stepped over, so that character still
    // reaches a later piece. For "é", bytes C3 A9, the step covers both bytes to keep `at` on a
    // boundary.
    if (end > at) {
      at = end;
    } else {
      // An empty match: step over one character.
      ++at;
      while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    }
  }
  lib.pcre2_match_data_free_8(match);
  if (!failure.empty()) return ModelRead<bool>::failed(failure);
  if (gap < text.size()) encode_piece(std::string_view(text).substr(gap), out);
  return {true, {}};
}

// Added tokens are looked for in the raw text, before normalising, so they must match byte for
// byte. With "<s>" added, "hi<s>yo" encodes "hi", then appends the token's id, then encodes "yo"
// from `plain` = 5.
ModelRead<std::vector<std::uint32_t>> BpeTokenizer::encode(std::string_view text) const {
  using Out = ModelRead<std::vector<std::uint32_t>>;
  std::vector<std::uint32_t> out;
  std::size_t plain = 0, at = 0;
  while (at < text.size()) {
    const Added* found = nullptr;
    for (const Added& a : added_)
      if (text.compare(at, a.content.size(), a.content) == 0) {
        found = &a;
        break;
      }
    if (found == nullptr) {
      ++at;
      continue;
    }
    if (at > plain)
      if (auto done = encode_plain(text.substr(plain, at - plain), out); !done) return Out::failed(done.error);
    out.push_back(found->id);
    at += found->content.size();
    plain = at;
  }
  if (plain < text.size())
    if (auto done = encode_plain(text.substr(plain), out); !done) return Out::failed(done.error);
  return {std::move(out), {}};
}

std::string BpeTokenizer::decode_bytes(std::span<const std::uint32_t> ids, bool skip_special) const {
  std::string out;
  for (std::uint32_t id : ids) {
    auto added = std::find_if(added_.begin(), added_.end(), [&](const Added& a) { return a.id == id; });
    if (added != added_.end()) {
      if (!(skip_special && added->special)) out += added->content;
      continue;
    }
    if (id >= id_to_token_.size()) continue;
    // Vocabulary tokens are stored in byte spelling, so each character maps back to one byte;
    // added tokens are plain text and went out unchanged above.
    for (const char32_t c : to_code_points(id_to_token_[id])) {
      std::string one;
      append_utf8(one, c);
      if (auto byte = byte_of_spelling().find(one); byte != byte_of_spelling().end())
        out += static_cast<char>(byte->second);
    }
  }
  return out;
}

// Decodes all ids again on each call and returns only what is new after `shown_`, because one
// character can be spread over several tokens. If "é" comes as C3 and then A9, the first call ends
// in U+FFFD and returns nothing, and the second returns "é".
ModelRead<std::string> IncrementalDecoder::feed(std::uint32_t id) {
  ids_.push_back(id);
  const std::string text = to_valid_utf8(tokenizer_->decode_bytes(ids_, true));
  // Holding back leaves `shown_` as it was, so the text comes out with a later piece. A real
  // U+FFFD at the end waits the same way until more text follows.
  if (text.size() <= shown_.size() || text.ends_with("\xEF\xBF\xBD")) return {std::string(), {}};
  if (!text.starts_with(shown_)) return ModelRead<std::string>::failed("the decoded text changed what was shown");
  std::string piece = text.substr(shown_.size());
  shown_ = text;
  return {std::move(piece), {}};
}

}  // namespace quendral

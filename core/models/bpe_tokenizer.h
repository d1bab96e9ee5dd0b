#pragma once
// The byte-level BPE tokenizer of a tokenizer.json file: the text put in
// composed form (NFC) when the file asks for it, cut by the file's Split
// pattern, each piece's bytes spelt in the byte-level alphabet and merged
// pair by pair in the order of the merge list; added tokens written in the
// text ("<|im_start|>" and the like) are recognised as single tokens.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/models/model_facts.h"

namespace quendral {

class BpeTokenizer {
 public:
  // Errors: the JSON reader's text, "tokenizer.json: …" for a form this
  // reader does not take, or the pattern compiler's.
  static ModelRead<BpeTokenizer> from_json(std::string_view json);

  ModelRead<std::vector<std::uint32_t>> encode(std::string_view text) const;
  // The id of a token text in the added tokens, else in the vocabulary.
  std::optional<std::uint32_t> token_id(std::string_view token) const;
  // The bytes the ids stand for; special added tokens left out when asked.
  std::string decode_bytes(std::span<const std::uint32_t> ids, bool skip_special) const;
  std::size_t vocab_size() const { return id_to_token_.size(); }

 private:
  struct Added {
    std::string content;
    std::uint32_t id = 0;
    bool special = false;
  };
  struct Pattern;
  static ModelRead<BpeTokenizer> from_document(const nlohmann::json& doc);
  void encode_piece(std::string_view bytes, std::vector<std::uint32_t>& out) const;
  ModelRead<bool> encode_plain(std::string_view text, std::vector<std::uint32_t>& out) const;

  std::unordered_map<std::string, std::uint32_t> vocab_;
  std::vector<std::string> id_to_token_;
  std::unordered_map<std::string, std::uint32_t> merge_rank_;  // "left right"
  std::vector<Added> added_;                                   // longest first
  std::shared_ptr<const Pattern> pattern_;
  bool nfc_ = false;
};

// Turns token ids into text as they come: a piece is given only once the
// text has grown and does not end in an incomplete character (U+FFFD).
class IncrementalDecoder {
 public:
  explicit IncrementalDecoder(const BpeTokenizer& tokenizer) : tokenizer_(&tokenizer) {}
  // The new text, possibly empty; an error when the text decoded so far no
  // longer begins with what was already given.
  ModelRead<std::string> feed(std::uint32_t id);

 private:
  const BpeTokenizer* tokenizer_;
  std::vector<std::uint32_t> ids_;
  std::string shown_;
};

}  // namespace quendral

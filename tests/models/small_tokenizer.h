#pragma once
// Test helper: a small tokenizer.json of the published chat models' form.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/base/utf8.h"

namespace quendral::testing {

// A small tokenizer.json of the published models' form: the byte-level
// alphabet, a few merges (English, Cyrillic), the Split pattern of Qwen's
// tokenizer, NFC, and the chat markers as added tokens.
inline std::string small_tokenizer_json() {
  nlohmann::json vocab = nlohmann::json::object();
  std::vector<std::string> spelled(256);
  int next = 256;
  for (int b = 0; b < 256; ++b) {
    const bool printable = (b >= '!' && b <= '~') || (b >= 0xA1 && b <= 0xAC) || (b >= 0xAE && b <= 0xFF);
    append_utf8(spelled[b], static_cast<char32_t>(printable ? b : next++));
    vocab[spelled[b]] = b;
  }
  const std::vector<std::string> merges = {"Ġ t", "h e", "Ġt he", "i n", "Ġ a", "e r", "o r", "Ġ w", "Ġw or",
                                           "l d", "Ġwor ld", "e l", "el l", "H ell", "Hell o", "Ð ¸", "Ð ¼",
                                           "Ð¼ Ð¸", "Ġ Ð¼Ð¸", "r e", "' s", "1 2", "12 3", "Ċ Ċ", "Ġ Ġ"};
  int id = 256;
  for (const std::string& m : merges) {
    const std::string joined = m.substr(0, m.find(' ')) + m.substr(m.find(' ') + 1);
    if (!vocab.contains(joined)) vocab[joined] = id++;
  }
  nlohmann::json doc = {
      {"normalizer", {{"type", "NFC"}}},
      {"pre_tokenizer",
       {{"type", "Sequence"},
        {"pretokenizers",
         {{{"type", "Split"},
           {"pattern",
            {{"Regex",
              "(?i:'s|'t|'re|'ve|'m|'ll|'d)|[^\\r\\n\\p{L}\\p{N}]?\\p{L}+|\\p{N}| ?[^\\s\\p{L}\\p{N}]+[\\r\\n]*|"
              "\\s*[\\r\\n]+|\\s+(?!\\S)|\\s+"}}},
           {"behavior", "Isolated"}},
          {{"type", "ByteLevel"}, {"add_prefix_space", false}}}}}},
      {"model", {{"type", "BPE"}, {"vocab", vocab}, {"merges", merges}}},
      {"added_tokens",
       {{{"id", 1000}, {"content", "<|endoftext|>"}, {"special", true}},
        {{"id", 1001}, {"content", "<|im_start|>"}, {"special", true}},
        {{"id", 1002}, {"content", "<|im_end|>"}, {"special", true}},
        {{"id", 1003}, {"content", "<think>"}, {"special", false}}}},
  };
  return doc.dump();
}

}  // namespace quendral::testing

/*
 * Checks BpeTokenizer in both directions on one small tokenizer. Encoding is compared with the ids
 * a Python reference computes from the same JSON and texts. Decoding is checked for a whole list
 * of ids and, through IncrementalDecoder, for one id at a time. The last test covers files that
 * must be refused.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/base/utf8.h"
#include "core/models/bpe_tokenizer.h"
#include "tests/models/numpy_reference.h"
#include "tests/models/small_tokenizer.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

TEST(ChatTokenizer, IdsAgreeWithThePythonReference) {
  const std::vector<std::string> texts = {
      "Hello world",
      "the theory of everything's in there",
      "  leading spaces\n\nnew lines\r\n\ttab",
      "cafe\xCC\x81 re\xCC\x81sume\xCC\x81 (decomposed) and caf\xC3\xA9",
      "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xBC\xD0\xB8\xD1\x80",
      "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88",
      "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 \xD8\xA8\xD8\xA7\xD9\x84\xD8\xB9\xD8\xA7\xD9\x84\xD9\x85",
      "emoji \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD ok!!",
      "<|im_start|>user\nhi there<|im_end|>\n<|im_start|>assistant\n<think>\n\n</think>\n\n",
      "numbers 12345 and 3.14, DON'T I'LL",
      "",
      "<|im_end|><|im_end|>",
  };
  testing::ScratchDir dir;
  // One string serves both sides: it is written out for the reference and handed to from_json
  // below, so differing ids cannot come from differing vocabularies.
  const std::string json = testing::small_tokenizer_json();
  testing::write_file(dir / "tokenizer.json", json);
  testing::write_file(dir / "texts.json", nlohmann::json(texts).dump());
  // The reference works in this folder, so both inputs have to be there before it runs. Without
  // its ids.json the next line would have nothing to parse, hence the ASSERT.
  ASSERT_TRUE(testing::run_numpy_reference("bpe", dir.path(), {}));
  const auto expected = nlohmann::json::parse(testing::read_file(dir / "ids.json"));

  auto tokenizer = BpeTokenizer::from_json(json);
  ASSERT_TRUE(tokenizer) << tokenizer.error;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    auto ids = tokenizer.value->encode(texts[i]);
    ASSERT_TRUE(ids) << ids.error;
    EXPECT_EQ(*ids.value, expected[i].get<std::vector<std::uint32_t>>()) << texts[i];
  }
  // Merges are taken: "Hello world" is two tokens.
  EXPECT_EQ(tokenizer.value->encode("Hello world").value->size(), 2u);
}

TEST(ChatTokenizer, DecodingGivesWholeCharactersOnly) {
  auto tokenizer = BpeTokenizer::from_json(testing::small_tokenizer_json());
  ASSERT_TRUE(tokenizer) << tokenizer.error;
  const BpeTokenizer& t = *tokenizer.value;
  const std::string text = "<|im_start|>caf\xC3\xA9 \xF0\x9F\x91\x8D<think>";
  auto ids = t.encode(text);
  ASSERT_TRUE(ids);
  EXPECT_EQ(t.decode_bytes(*ids.value, false), text);
  // With the flag set, <|im_start|> is left out but <think> stays, though each is a single token.
  EXPECT_EQ(t.decode_bytes(*ids.value, true), "caf\xC3\xA9 \xF0\x9F\x91\x8D<think>");

  // Each byte of "é" and of the thumb is its own token here: the pieces
  // wait for the last byte of each character.
  IncrementalDecoder decoder(t);
  std::vector<std::string> pieces;
  for (std::uint32_t id : *ids.value) pieces.push_back(*decoder.feed(id).value);
  // Twelve ids give twelve pieces. The first is empty because the decoder leaves out <|im_start|>;
  // the others are empty while a character is unfinished. "é" has two bytes, so one empty piece
  // comes before it, and the thumb has four, so three do.
  EXPECT_EQ(pieces, (std::vector<std::string>{"", "c", "a", "f", "", "\xC3\xA9", " ", "", "", "",
                                              "\xF0\x9F\x91\x8D", "<think>"}));
  EXPECT_EQ(t.token_id("<|im_end|>"), 1002u);
  // Holds because "Hello" is merged into one token, whose id is then the first one encode gives.
  EXPECT_EQ(t.token_id("Hello"), t.encode("Hello").value->at(0));
  // A name the vocabulary lacks gives no value, not some id for unknown text.
  EXPECT_FALSE(t.token_id("<|nothing|>"));
}

TEST(ChatTokenizer, RefusesFilesThatAreNoBpeTokenizer) {
  EXPECT_FALSE(BpeTokenizer::from_json("{\"model\": {\"type\": \"WordPiece\"}}"));
  EXPECT_FALSE(BpeTokenizer::from_json("not json"));
  // The shape is right here, but an id cannot be negative.
  EXPECT_FALSE(BpeTokenizer::from_json("{\"model\": {\"vocab\": {\"a\": -1}, \"merges\": []}}"));
  // Vocabulary and merges are empty but well formed, which leaves the unclosed group in the
  // pattern as the reason to refuse.
  auto bad_pattern = BpeTokenizer::from_json(
      R"({"pre_tokenizer": {"type": "Split", "pattern": {"Regex": "(unclosed"}}, "model": {"vocab": {}, "merges": []}})");
  ASSERT_FALSE(bad_pattern);
  // rfind from position 0 matches only at the very start, so this checks the prefix and leaves the
  // rest of the message open.
  EXPECT_EQ(bad_pattern.error.rfind("tokenizer.json: split pattern: ", 0), 0u) << bad_pattern.error;
}

}  // namespace
}  // namespace quendral

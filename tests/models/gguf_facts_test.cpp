/*
 * Builds GGUF files from hand-made bytes, writes them to a scratch directory and checks the facts
 * that read_gguf_facts draws from them. Most tests go from a GgufBytes chain through read_bytes to
 * a ModelRead, whose value or error text is then compared. A fault in the metadata fails the whole
 * read, while a fault in the tensor list only shortens that list. The last test hands the same
 * bytes to read_gguf_header as well, to hold the lenient reading against the loader's stricter
 * one.
 */
#include "core/models/gguf_facts.h"
#include "core/models/gguf_reader.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "tests/models/gguf_bytes.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

using testing::GgufBytes;

// The file name is fixed, so a second call with the same directory writes to the same path.
ModelRead<ModelFacts> read_bytes(const testing::ScratchDir& dir, const std::string& bytes) {
  const auto path = dir / "model.gguf";
  testing::write_file(path, bytes);
  return read_gguf_facts(path.string(), bytes.size());
}

// With false the count of key-value heads is left out, and the reader falls back on the 32
// attention heads. The other numbers stand under the prefix qwen3 because they are looked up by
// the value of general.architecture.
GgufBytes qwen3(bool kv_heads) {
  GgufBytes g;
  g.text("general.architecture", "qwen3")
      .text("general.name", "Qwen3 8B")
      .u32("qwen3.block_count", 36)
      .u32("qwen3.embedding_length", 4096)
      .u32("qwen3.attention.head_count", 32)
      .u32("qwen3.context_length", 40960);
  if (kv_heads) g.u32("qwen3.attention.head_count_kv", 8);
  return g;
}

// Headers the reader refuses, each with the fault it names.
TEST(GgufFacts, RefusedHeadersNameTheirFault) {
  testing::ScratchDir dir;
  struct Case {
    const char* what;
    std::string bytes;
    const char* error;
  };
  // Limits are passed by one: 1,048,577 tensors are 2^20 + 1 and 67,108,865 elements are 2^26 + 1.
  // The cut at 40 bytes falls inside a key: 24 bytes of magic, version and counts, 8 of key
  // length, then 8 of the 12 letters of general.name. In the token past the end, the first token
  // fits and the second claims 50 bytes with 2 left.
  const Case cases[] = {
      {"version 1", GgufBytes(1).bytes(), "version"},
      {"too many tensors", GgufBytes().claim_tensors(1'048'577).bytes(), "too many"},
      {"an array too long", GgufBytes().array("x.scores", 6, 67'108'865, 4, 0).bytes(), "array too long"},
      {"arrays of arrays of arrays",
       GgufBytes().raw("x.deep", 9, GgufBytes::le(9, 4) + GgufBytes::le(1, 8) + GgufBytes::le(9, 4) + GgufBytes::le(1, 8) +
                                        GgufBytes::le(9, 4) + GgufBytes::le(0, 8)).bytes(),
       "unknown value type"},
      {"a value type past the table", GgufBytes().raw("x.odd", 13, "").bytes(), "unknown value type"},
      {"not GGUF", "GGUX" + GgufBytes().bytes().substr(4), "not GGUF"},
      {"cut in the metadata", GgufBytes().text("general.name", "a long enough name").bytes().substr(0, 40),
       "past the end"},
      {"a key over 64 KiB", GgufBytes().text(std::string(65'537, 'k'), "v").bytes(), "string too long"},
      // A vocabulary is passed over token by token, each length still held
      // against the cap and the bytes left.
      {"a token past the end",
       GgufBytes().raw("tokenizer.ggml.tokens", 9, GgufBytes::le(8, 4) + GgufBytes::le(2, 8) + GgufBytes::le(1, 8) +
                                                     "a" + GgufBytes::le(50, 8) + "bc").bytes(),
       "past the end"},
      {"a token over 16 MiB",
       GgufBytes().raw("tokenizer.ggml.tokens", 9, GgufBytes::le(8, 4) + GgufBytes::le(1, 8) +
                                                     GgufBytes::le(16'777'217, 8) + std::string(16'777'217, 't')).bytes(),
       "string too long"},
  };
  for (const Case& c : cases) {
    ModelRead<ModelFacts> read = read_bytes(dir, c.bytes);
    EXPECT_FALSE(read) << c.what;
    EXPECT_EQ(read.error, c.error) << c.what;
  }
}

// Long values that are not needed are skipped, and the keys after them
// still count; an empty array of an unknown element type is accepted.
TEST(GgufFacts, SkippedValuesLeaveTheKeysAfterThem) {
  testing::ScratchDir dir;
  // The name stands last, so it is found only if the values before it were skipped by their exact
  // length. After its type, x.nested takes 12 bytes for the outer element type and count, 12 for
  // the inner ones and 8 for two u32 values, 32 in all.
  const std::string bytes = GgufBytes()
                                .strings("tokenizer.ggml.tokens", 150'000)
                                .array("tokenizer.ggml.scores", 6, 150'000, 4)
                                .raw("x.empty", 9, GgufBytes::le(99, 4) + GgufBytes::le(0, 8))
                                .raw("x.nested", 9, GgufBytes::le(9, 4) + GgufBytes::le(1, 8) + GgufBytes::le(4, 4) +
                                                        GgufBytes::le(2, 8) + GgufBytes::le(7, 4) + GgufBytes::le(8, 4))
                                .text("general.name", "After the vocabulary")
                                .bytes();
  ModelRead<ModelFacts> read = read_bytes(dir, bytes);
  ASSERT_TRUE(read) << read.error;
  EXPECT_EQ(read.value->name, "After the vocabulary");
  EXPECT_EQ(read.value->format, Message::as_is("GGUF v3"));
  EXPECT_EQ(read.value->total_bytes, bytes.size());
}

// A file type of 15 gives Q4_K_M even when stored as a signed number. The values -1 and 5 and the
// text "15" give no quantisation, yet the read itself succeeds, so there is a value to look into.
TEST(GgufFacts, QuantisationFollowsTheFileTypeWhenItIsANumber) {
  testing::ScratchDir dir;
  EXPECT_EQ(read_bytes(dir, GgufBytes().i32("general.file_type", 15).bytes()).value->quantisation, "Q4_K_M");
  EXPECT_EQ(read_bytes(dir, GgufBytes().i32("general.file_type", -1).bytes()).value->quantisation, std::nullopt);
  EXPECT_EQ(read_bytes(dir, GgufBytes().u32("general.file_type", 5).bytes()).value->quantisation, std::nullopt);
  EXPECT_EQ(read_bytes(dir, GgufBytes().text("general.file_type", "15").bytes()).value->quantisation, std::nullopt);
}

// The figures are layers * head width * key-value heads * 4 bytes. With 8 such heads that is 36 *
// (4096 / 32) * 8 * 4 = 147,456; without the key all 32 heads count, and 36 * 128 * 32 * 4 =
// 589,824.
TEST(GgufFacts, KeyValueBytesPerTokenUseTheKeyValueHeads) {
  testing::ScratchDir dir;
  ModelRead<ModelFacts> grouped = read_bytes(dir, qwen3(true).bytes());
  ASSERT_TRUE(grouped) << grouped.error;
  EXPECT_EQ(grouped.value->kv_bytes_per_token, 147'456u);
  EXPECT_EQ(grouped.value->context_length, 40'960u);
  EXPECT_EQ(grouped.value->architecture, "qwen3");
  EXPECT_EQ(read_bytes(dir, qwen3(false).bytes()).value->kv_bytes_per_token, 589'824u);
  // Without an architecture the numbers under its name mean nothing.
  ModelRead<ModelFacts> nameless = read_bytes(dir, GgufBytes().u32("qwen3.context_length", 4096).bytes());
  EXPECT_EQ(nameless.value->context_length, std::nullopt);
  // 2^40 layers times a width of 2^40 pass 64 bits, and zero heads would mean a division by zero;
  // both give nullopt instead of a wrong number.
  EXPECT_EQ(kv_bytes_per_token(1ull << 40, 1ull << 40, 1, 1), std::nullopt);
  EXPECT_EQ(kv_bytes_per_token(36, 4096, 0, 8), std::nullopt);
}

// The rest after the first dot must match as a whole. tokenizer.context_length is kept whatever
// its prefix, while llama.rope.context_length leaves rope.context_length, which does not match. A
// key without a dot, such as block_count, is dropped.
TEST(GgufFacts, RetainedKeysAreComparedAfterTheFirstDot) {
  for (const char* kept : {"general.name", "tokenizer.chat_template", "tokenizer.context_length", "llama.block_count",
                           "x.attention.head_count_kv"})
    EXPECT_TRUE(is_retained_gguf_key(kept)) << kept;
  for (const char* dropped : {"llama.rope.context_length", "tokenizer.ggml.tokens", "general", "block_count"})
    EXPECT_FALSE(is_retained_gguf_key(dropped)) << dropped;
}

// Type 12 packs 256 elements into 144 bytes, so 4096 * 4096 elements make 65,536 blocks or
// 9,437,184 bytes. A part block counts as a whole one: 300 elements take 2 blocks, 288 bytes. A
// type without a name is shown by its number, and a tensor with no dimensions is one element.
TEST(GgufFacts, TensorsHaveTheirTypesAndBlockSizes) {
  testing::ScratchDir dir;
  ModelRead<ModelFacts> read = read_bytes(dir, GgufBytes()
                                                   .tensor("blk.0.attn_q.weight", {4096, 4096}, 12)
                                                   .tensor("blk.0.norm", {300}, 12)
                                                   .tensor("odd", {7}, 33)
                                                   .tensor("scalar", {}, 0)
                                                   .bytes());
  ASSERT_TRUE(read) << read.error;
  const auto& t = read.value->tensors;
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[0].dtype, "Q4_K");
  EXPECT_EQ(t[0].elements, 16'777'216u);
  EXPECT_EQ(t[0].bytes, 9'437'184u);
  EXPECT_EQ(t[1].bytes, 288u);
  EXPECT_EQ(t[2].dtype, "type 33");
  EXPECT_EQ(t[2].bytes, std::nullopt);
  EXPECT_EQ(t[3].elements, 1u);
  EXPECT_EQ(t[3].bytes, 4u);
  EXPECT_EQ(gguf_type_info(39).name, "MXFP4");
  EXPECT_EQ(gguf_type_info(4).name, "type 4");
}

// A tensor list cut short keeps the tensors before the cut; more than eight
// dimensions end the list the same way.
TEST(GgufFacts, ABrokenTensorInfoEndsTheListNotTheFacts) {
  testing::ScratchDir dir;
  // A tensor entry ends with a 4-byte type and an 8-byte offset, so dropping 10 bytes breaks the
  // entry of b and leaves that of a whole.
  const std::string whole = GgufBytes().text("general.name", "cut").tensor("a", {4}, 0).tensor("b", {4}, 0).bytes();
  ModelRead<ModelFacts> cut = read_bytes(dir, whole.substr(0, whole.size() - 10));
  ASSERT_TRUE(cut) << cut.error;
  EXPECT_EQ(cut.value->tensors.size(), 1u);
  EXPECT_EQ(cut.value->name, "cut");
  ModelRead<ModelFacts> wide =
      read_bytes(dir, GgufBytes().tensor("a", {4}, 0).tensor("b", {1, 1, 1, 1, 1, 1, 1, 1, 1}, 0).bytes());
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide.value->tensors.size(), 1u);
}

// Nothing past the first 64 MiB is read: metadata that runs past it fails
// as "past the end" even though the file goes on.
TEST(GgufFacts, MetadataPastTheWindowIsNotRead) {
  testing::ScratchDir dir;
  // 20,000,000 elements of 4 bytes are 80,000,000 bytes, more than the 67,108,864 of the window,
  // so the name after them is out of reach.
  const std::string head = GgufBytes().array("x.big", 4, 20'000'000, 4, 0).text("general.name", "late").bytes();
  const auto path = dir / "big.gguf";
  testing::write_file(path, head);
  // Growing the file with truncate fills it with zero bytes up to 100 MiB. It has to be this long
  // for the error to come from the window and not from the real end of the file.
  ASSERT_EQ(::truncate(path.c_str(), 100ll << 20), 0);
  ModelRead<ModelFacts> read = read_gguf_facts(path.string(), 100ull << 20);
  EXPECT_EQ(read.error, "past the end");
}

// The facts and the loader read with the one reader: what the loader
// refuses in its own words, the facts take as it stands (a bool byte of 2,
// a tensor type the decoder cannot run, eight dimensions), and an empty
// array of an unknown type passes for the facts only.
TEST(GgufFacts, WhatTheLoaderRefusesTheFactsStillShow) {
  testing::ScratchDir dir;
  struct Case {
    const char* what;
    std::string bytes;
    const char* loader_error;
  };
  // In the first and last case the name stands after the odd value, so finding it shows that the
  // value was passed over by the right length.
  const Case cases[] = {
      {"a bool byte of 2", GgufBytes().raw("x.flag", 7, "\x02").text("general.name", "kept").bytes(),
       "unexpected bool value 2"},
      {"a tensor type the decoder cannot run", GgufBytes().text("general.name", "kept").tensor("t", {256}, 16).bytes(),
       "unknown dtype for tensor 16"},
      {"eight dimensions", GgufBytes().text("general.name", "kept").tensor("t", {1, 1, 1, 1, 1, 1, 1, 2}, 0).bytes(),
       "gguf: tensor 't' has 8 dimensions, max is 4"},
      {"an empty array of type 99",
       GgufBytes().raw("x.empty", 9, GgufBytes::le(99, 4) + GgufBytes::le(0, 8)).text("general.name", "kept").bytes(),
       "unrecognized value-type 0x000063"},
  };
  for (const Case& c : cases) {
    ModelRead<ModelFacts> facts = read_bytes(dir, c.bytes);
    ASSERT_TRUE(facts) << c.what << ": " << facts.error;
    EXPECT_EQ(facts.value->name, "kept") << c.what;
    GgufInput in(c.bytes);
    EXPECT_EQ(read_gguf_header(in).error, c.loader_error) << c.what;
  }
}

}  // namespace
}  // namespace quendral

/*
 * Builds tiny Qwen3 models in memory and checks their logits, the errors for unusable files and
 * the limits on positions and token ids. Each test shapes a TinyQwen3, turns it into GGUF bytes
 * and passes them through build, then calls forward with token ids and the position of the first
 * one. The caches inside the model tie the calls together: a later chunk relies on the positions
 * read before it, until clear_caches.
 */
#include "core/models/qwen3_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/models/numpy_reference.h"
#include "tests/models/tiny_qwen3.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

// A header error is passed on as the model's own, so callers check a single result. The input ends
// with this call, so the model has to hold its weights itself.
GgufRead<Qwen3Model> build(const std::string& bytes) {
  GgufInput in(bytes);
  auto header = read_gguf_header(in);
  if (!header) return GgufRead<Qwen3Model>::failed(header.error);
  return build_qwen3_model(in, *header.value);
}

TEST(Qwen3Model, LogitsAgreeWithANumpyForwardPass) {
  const std::vector<std::uint32_t> ids = {3, 17, 0, 47, 17, 9, 30, 30, 1, 22, 5};
  for (bool quantized : {false, true}) {
    testing::TinyQwen3 tiny;
    tiny.quantized = quantized;
    tiny.seed = quantized ? 5 : 4;
    const std::string bytes = tiny.bytes();
    testing::ScratchDir dir;
    testing::write_file(dir / "model.gguf", bytes);
    testing::write_file(dir / "ids", std::string(reinterpret_cast<const char*>(ids.data()), ids.size() * 4));
    ASSERT_TRUE(testing::run_numpy_reference("forward", dir.path(), {}));
    const std::string expected = testing::read_file(dir / "logits");
    // One float per vocabulary entry, 48 × 4 = 192 bytes: logits come for the last position only.
    ASSERT_EQ(expected.size(), tiny.vocab * 4u);

    auto model = build(bytes);
    ASSERT_TRUE(model) << model.error;
    // Read in two runs, as a prompt is read in chunks: the caches carry the
    // first run's positions into the second.
    auto first = model.value->forward(std::span(ids).first(7), 0);
    ASSERT_TRUE(first) << first.error;
    // The 4 remaining ids take positions 7 to 10; the start must equal the count already read.
    auto logits = model.value->forward(std::span(ids).subspan(7), 7);
    ASSERT_TRUE(logits) << logits.error;
    double largest = 0;
    for (std::size_t i = 0; i < tiny.vocab; ++i) {
      float want;
      std::memcpy(&want, expected.data() + 4 * i, 4);
      largest = std::max(largest, std::fabs(static_cast<double>(want)));
      EXPECT_NEAR((*logits.value)[i], want, 1e-3) << (quantized ? "quantized " : "f32 ") << i;
    }
    // With a tolerance of 1e-3, two sets of near-zero logits would agree whatever the weights did.
    EXPECT_GT(largest, 0.5) << "the logits should not all be near zero";

    // After the caches are cleared the same run gives the same logits.
    model.value->clear_caches();
    auto again = model.value->forward(ids, 0);
    ASSERT_TRUE(again);
    for (std::size_t i = 0; i < tiny.vocab; ++i) EXPECT_NEAR((*again.value)[i], (*logits.value)[i], 1e-4);
  }
}

TEST(Qwen3Model, RefusesWhatTheDecoderCannotUse) {
  auto error_of = [](testing::TinyQwen3 tiny) {
    auto model = build(tiny.bytes());
    return model ? std::string("built") : model.error;
  };
  testing::TinyQwen3 no_kv;
  no_kv.kv_heads = 0;
  EXPECT_EQ(error_of(no_kv), "the 4 attention heads cannot be shared out among 0 key/value heads");
  testing::TinyQwen3 u64;
  // The value 2 would fit in a u32; the stored type alone is refused.
  u64.block_count_as_u64 = true;
  EXPECT_EQ(error_of(u64), "not a u32 U64(2)");
  testing::TinyQwen3 wide_heads;
  wide_heads.declared_head_dim = 128;  // the q matrix has 256 rows, not 4 × 128
  EXPECT_EQ(error_of(wide_heads).rfind("shape mismatch for blk.0.attn_q.weight", 0), 0u) << error_of(wide_heads);
  testing::TinyQwen3 no_output;
  no_output.with_output = false;
  EXPECT_EQ(error_of(no_output), "built");
}

TEST(Qwen3Model, NeverReadsPastTheContextOrTheVocabulary) {
  testing::TinyQwen3 tiny;
  tiny.blocks = 1;
  auto model = build(tiny.bytes());
  ASSERT_TRUE(model) << model.error;
  const std::vector<std::uint32_t> one = {1};
  // The model declares 4096 positions, so the chat limit of 2048 applies and 2047 is the last
  // usable one.
  EXPECT_TRUE(model.value->forward(one, kChatContext - 1));
  EXPECT_EQ(model.value->forward(one, kChatContext).error, "positions 2048 to 2048 lie past the context of 2048 tokens");
  // Ids run from 0 to 47, so 48 is the first one outside.
  const std::vector<std::uint32_t> outside = {48};
  EXPECT_EQ(model.value->forward(outside, 0).error, "token id 48 is outside the vocabulary of 48");
  // A model whose own context is shorter stops there.
  tiny.context = 16;
  auto short_model = build(tiny.bytes());
  ASSERT_TRUE(short_model);
  EXPECT_EQ(short_model.value->forward(one, 16).error, "positions 16 to 16 lie past the context of 16 tokens");
}

}  // namespace
}  // namespace quendral

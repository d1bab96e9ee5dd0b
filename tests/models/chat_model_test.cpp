/*
 * Checks how the built-in chat model is loaded from the cache folder, and how its failures read.
 * The fixture moves the cache to a scratch folder, and the tests put weights and tokenizer there
 * before each load. error_text turns each outcome into one string to compare. File sizes come
 * first: only files of the pinned sizes are opened and parsed.
 */
#include "core/models/chat_model.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/base/error.h"
#include "tests/models/pinned_model_files.h"
#include "tests/models/tiny_qwen3.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

// A cache folder holding the 1.7B model's two files at their pinned sizes:
// the bytes given, then holes up to the size.
class ChatModelFiles : public ::testing::Test {
 protected:
  ChatModelFiles() { env.set("XDG_CACHE_HOME", cache.path().string()); }

  const BuiltinModel& model() const { return *builtin_model("builtin:qwen3-1.7b"); }
  std::filesystem::path folder() const { return *models_dir(model()); }

  void put(const std::string& name, const std::string& bytes, std::uint64_t size) {
    testing::put_pinned_file(folder() / name, bytes, size);
  }
  // `tokenizer_off_by` is added to the tokenizer's pinned size: 0 makes both files right, -1 or +1
  // makes the tokenizer alone a byte too short or too long.
  void put_both(const std::string& gguf, std::int64_t tokenizer_off_by = 0) {
    testing::put_pinned_model_files(model(), folder(), gguf, tokenizer_off_by);
  }
  // A text carried as it is comes back bare, a missing model as "missing" and its name, and other
  // errors as their debug text.
  static std::string error_text(const Result<std::unique_ptr<LoadedChatModel>>& loaded) {
    if (loaded) return "loaded";
    const Error& e = loaded.error();
    if (e.msg().is_as_is()) return *e.msg().arg("text");
    if (e.msg().key == "ask.builtin_missing") return "missing " + *e.msg().arg("model");
    return e.debug_text();
  }

  testing::ScratchDir cache;
  testing::ScopedEnv env;
};

TEST_F(ChatModelFiles, FilesOfAnotherSizeAreNotDownloadedBeforeAnythingIsOpened) {
  // The weights are all zeros: opening them would say "unknown magic".
  put_both("", -1);
  EXPECT_EQ(error_text(load_chat_model(model())), "missing Qwen3 1.7B");
  put_both("", +1);
  EXPECT_EQ(error_text(load_chat_model(model())), "missing Qwen3 1.7B");
  // The weights of the last put_both stay, so one absent file is enough to make the model missing.
  std::filesystem::remove(folder() / "tokenizer.json");
  EXPECT_EQ(error_text(load_chat_model(model())), "missing Qwen3 1.7B");
  // Now both sizes are right, so the same zeros are opened at last and fail at the magic number.
  put_both("");
  EXPECT_EQ(error_text(load_chat_model(model())), "unknown magic 0x00000000");
}

TEST_F(ChatModelFiles, LoadsATinyModelAndNamesWhatIsWrongWithOthers) {
  testing::TinyQwen3 tiny;
  tiny.blocks = 1;
  put_both(tiny.bytes());
  auto loaded = load_chat_model(model());
  ASSERT_TRUE(loaded) << error_text(loaded);
  EXPECT_EQ((*loaded)->model_id, "qwen3-1.7b");
  EXPECT_EQ((*loaded)->weights.blocks.size(), 1u);
  EXPECT_TRUE((*loaded)->tokenizer.token_id("<|im_end|>"));
  publish_chat_info(loaded->get());
  ASSERT_TRUE(loaded_chat_info());
  EXPECT_EQ(loaded_chat_info()->model_id, "qwen3-1.7b");
  // What is published lives outside the fixture; a null pointer clears it, so later tests do not
  // find this model.
  publish_chat_info(nullptr);
  EXPECT_FALSE(loaded_chat_info());

  testing::TinyQwen3 no_output = tiny;
  no_output.with_output = false;
  put_both(no_output.bytes());
  EXPECT_EQ(error_text(load_chat_model(model())), "loaded");

  testing::TinyQwen3 wide = tiny;
  // The count is still 1 and only its stored type differs: the reader wants a u32 and does not
  // convert.
  wide.block_count_as_u64 = true;
  put_both(wide.bytes());
  EXPECT_EQ(error_text(load_chat_model(model())), "not a u32 U64(1)");

  // Good weights go back first, so that the tokenizer is the only thing wrong. It is filled up to
  // its pinned size, or the load would end at "missing" before parsing it.
  put_both(tiny.bytes());
  put("tokenizer.json", "{not json", model().files[1].size);
  EXPECT_NE(error_text(load_chat_model(model())).find("parse error"), std::string::npos);
}

}  // namespace
}  // namespace quendral

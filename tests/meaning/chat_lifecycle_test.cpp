// The program's own built-in chat model, reached through Ask's chat call:
// loaded for the first question, kept for the next, dropped for another
// model, on request or when idle, and its use stamped on disk.
#include "core/meaning/chat_lifecycle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/meaning/ask_chat.h"
#include "core/models/builtin_models.h"
#include "core/models/chat_model.h"
#include "tests/models/pinned_model_files.h"
#include "tests/models/tiny_qwen3.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

using namespace std::chrono_literals;

// The id of "<|im_end|>" in the small tokenizer: a model that says it
// first ends every answer at once.
constexpr std::uint32_t kImEnd = 1002;

class BuiltinChatInProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    env.set("XDG_CACHE_HOME", cache.path().string());
    unload_chat_model();
    testing::TinyQwen3 tiny;
    tiny.blocks = 1;
    tiny.vocab = 1024;
    tiny.says = kImEnd;
    testing::put_pinned_model_files(small(), folder(), tiny.bytes());
  }
  void TearDown() override { unload_chat_model(); }

  static const BuiltinModel& small() { return *builtin_model("builtin:qwen3-1.7b"); }
  static std::filesystem::path folder() { return *models_dir(small()); }
  static std::filesystem::path stamp() { return folder() / ".last-used"; }

  struct Asked {
    Result<void> result;
    std::vector<std::string> pieces;
  };
  // Ask's chat call as the find dialog makes it when no helper answers.
  static Asked ask_model(const std::string& model, const std::string& question, std::size_t pieces_wanted = 100000) {
    SearchConfig search;
    search.ask_model = model;
    search.meaning_device = "cpu";
    std::vector<std::string> pieces;
    Result<void> result = ask_chat_model(search, question, {}, {{"/notes/a.txt", "Tern flies in May."}},
                                         [&](std::string_view piece) {
                                           pieces.emplace_back(piece);
                                           return pieces.size() < pieces_wanted;
                                         });
    return {std::move(result), std::move(pieces)};
  }
  static std::optional<std::string> loaded() {
    const auto info = loaded_chat_info();
    if (!info) return std::nullopt;
    return info->model_id;
  }

  testing::ScratchDir cache;
  testing::ScopedEnv env;
};

TEST_F(BuiltinChatInProcess, TheFirstQuestionLoadsTheSecondReusesAnotherModelReplaces) {
  const Asked first = ask_model("builtin:qwen3-1.7b", "Who flies?");
  ASSERT_TRUE(first.result) << first.result.error().debug_text();
  EXPECT_EQ(loaded(), "qwen3-1.7b");
  ASSERT_TRUE(std::filesystem::exists(stamp()));
  // The model said "<|im_end|>" first: only the empty pieces of the load
  // and of the prompt's chunks came.
  ASSERT_GE(first.pieces.size(), 2u);
  for (const std::string& piece : first.pieces) EXPECT_EQ(piece, "");

  // Without its weights on disk the model still answers: it was kept. The
  // empty piece of a load is gone and the stamp is written again.
  std::filesystem::remove(stamp());
  std::filesystem::remove(folder() / std::string(small().files[0].name));
  const Asked second = ask_model("builtin:qwen3-1.7b", "Who flies?");
  ASSERT_TRUE(second.result) << second.result.error().debug_text();
  EXPECT_EQ(second.pieces.size(), first.pieces.size() - 1);
  EXPECT_TRUE(std::filesystem::exists(stamp()));

  // Another model whose files are not there: the first is let go all the
  // same, and the loader's words come back.
  const Asked other = ask_model("builtin:qwen3-4b", "Who flies?");
  ASSERT_FALSE(other.result);
  EXPECT_EQ(other.result.error().msg().key, "ask.builtin_missing");
  EXPECT_EQ(*other.result.error().msg().arg("model"), "Qwen3 4B Instruct");
  EXPECT_EQ(other.pieces, std::vector<std::string>{""});
  EXPECT_EQ(loaded(), std::nullopt);
  EXPECT_FALSE(ask_model("builtin:qwen3-1.7b", "Who flies?").result);
}

TEST_F(BuiltinChatInProcess, AReceiverGoneAtOnceLoadsNothingAndAFailedAnswerIsStampedAllTheSame) {
  const Asked gone = ask_model("builtin:qwen3-1.7b", "Who flies?", 1);
  EXPECT_TRUE(gone.result);
  EXPECT_EQ(gone.pieces, std::vector<std::string>{""});
  EXPECT_EQ(loaded(), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(stamp()));

  // A question that cannot fit the model's context fails after the load.
  const Asked too_long = ask_model("builtin:qwen3-1.7b", std::string(3000, 'z'));
  ASSERT_FALSE(too_long.result);
  EXPECT_EQ(too_long.result.error().msg().arg("text")->rfind("the question is too long", 0), 0u);
  EXPECT_EQ(loaded(), "qwen3-1.7b");
  EXPECT_TRUE(std::filesystem::exists(stamp()));

  unload_chat_model();
  EXPECT_EQ(loaded(), std::nullopt);
  EXPECT_TRUE(ask_model("builtin:qwen3-1.7b", "Who flies?").result);
  EXPECT_EQ(loaded(), "qwen3-1.7b");
}

TEST_F(BuiltinChatInProcess, TheIdleWatcherKeepsAModelUsed299SecondsAgoAndDropsItWithin30AfterThe300th) {
  ASSERT_TRUE(ask_model("builtin:qwen3-1.7b", "Who flies?").result);
  // The watcher's clock starts a second before the answer ended, so that
  // its looks fall at 29, 59 … 299 and 329 idle seconds.
  const auto start = std::chrono::steady_clock::now() - 1s;
  std::chrono::steady_clock::duration slept{};
  // The idle seconds at each look, and whether the model was still held
  // before it.
  std::vector<std::pair<long, bool>> looks;
  const IdleClock clock{[&] { return start + slept; },
                        [&](std::chrono::steady_clock::duration d) {
                          EXPECT_EQ(d, 30s);
                          looks.emplace_back(std::chrono::duration_cast<std::chrono::seconds>(slept + d).count() - 1,
                                             loaded().has_value());
                          slept += d;
                        }};
  chat_idle_watcher(clock);
  ASSERT_EQ(looks.size(), 11u);
  EXPECT_EQ(looks[9], (std::pair<long, bool>{299, true}));
  EXPECT_EQ(looks[10], (std::pair<long, bool>{329, true}));
  EXPECT_EQ(loaded(), std::nullopt);

  // A watcher that finds nothing held ends at its first look.
  looks.clear();
  chat_idle_watcher(clock);
  EXPECT_EQ(looks.size(), 1u);
}

}  // namespace
}  // namespace quendral

// The entries of the models folder as the lists show them, and their
// clearing from the disk-use list, which never deletes a model in use.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/config/config.h"
#include "core/helper/helper_client.h"
#include "core/i18n/render.h"
#include "core/models/builtin_models.h"
#include "core/models/model_rows.h"
#include "core/space/disk_clearing.h"
#include "core/space/disk_use.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

// Home and the models folder are both inside the scratch directory, so listing and deleting never
// reach the models of the person running the tests.
class ModelRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.only_home(scratch_.path().string());
    models_ = scratch_.path() / ".cache" / "quendral" / "models";
    fs::create_directories(models_);
  }
  // A folder holding the model's files at their sizes (sparse), or all but
  // the last.
  void lay_out(const BuiltinModel& model, bool complete = true) {
    // A folder is named after the model's id and the first eight characters of its revision, for
    // example qwen3-1.7b-d7f544ee. The rows are recognised by this form, so the two must stay in
    // step.
    const fs::path folder = models_ / (std::string(model.id) + "-" + std::string(model.files[0].revision.substr(0, 8)));
    fs::create_directories(folder);
    // For an incomplete model the bound becomes i + 1 < size, which leaves out the last file.
    // Writing the sum on the left avoids subtracting from an unsigned size.
    for (std::size_t i = 0; i + (complete ? 0 : 1) < model.files.size(); ++i) {
      testing::write_file(folder / std::string(model.files[i].name), "");
      fs::resize_file(folder / std::string(model.files[i].name), model.files[i].size);
    }
  }

  testing::ScratchDir scratch_;
  testing::ScopedEnv env_;
  fs::path models_;
};

TEST_F(ModelRowsTest, FoldersAreRecognisedAndOrdered) {
  const auto models = builtin_models();
  lay_out(models[1], false);   // qwen3-4b without its tokenizer
  lay_out(models[0]);          // complete
  // A known id with another revision counts as an older version. The next folder, with only four
  // characters after its id, is not taken for a model of ours at all.
  fs::create_directories(models_ / "qwen3-14b-0123abcd");
  fs::create_directories(models_ / "qwen3-8b-1234");
  fs::create_directories(models_ / "whisper");
  testing::write_file(models_ / "notes.txt", "x");
  SearchConfig search;
  search.ask_model = "builtin:qwen3-1.7b";
  // Whisper is switched off, so its folder keeps the transcription role but is not in use: role
  // and use are separate facts.
  search.whisper = false;

  struct Seen {
    std::string name, display;
    ModelRole role;
    bool in_use;
    std::string note;
    // The defaulted comparison lets the whole list be checked at once, order included.
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> seen;
  for (const ModelRow& row : downloaded_model_rows(search, LoadedModels{"qwen3-1.7b", false, std::nullopt}))
    seen.push_back({row.name, row.display_name, row.role, row.in_use, row.note ? render(*row.note) : ""});
  // The ask model comes first, then transcription, then the rest by displayed name. Capitals sort
  // before small letters there, which puts Qwen3 14B and Qwen3 4B ahead of notes.txt. The
  // unfinished model has the role other, although it is a chat model.
  const std::vector<Seen> want = {
      {"qwen3-1.7b-d7f544ee", "Qwen3 1.7B", ModelRole::ask, true, ""},
      {"whisper", "Whisper", ModelRole::transcription, false, ""},
      {"qwen3-14b-0123abcd", "Qwen3 14B", ModelRole::other, false, "an older version"},
      {"qwen3-4b-a06e946b", "Qwen3 4B Instruct", ModelRole::other, false, "an unfinished download"},
      {"notes.txt", "notes.txt", ModelRole::other, false, "not one of Quendral's models"},
      {"qwen3-8b-1234", "qwen3-8b-1234", ModelRole::other, false, "not one of Quendral's models"},
  };
  EXPECT_EQ(seen, want);

  const auto rows = downloaded_model_rows(search, LoadedModels{"qwen3-1.7b", false, std::nullopt});
  EXPECT_TRUE(render(rows[0].row_text).starts_with("for Ask \u00b7 ")) << render(rows[0].row_text);
  // The loaded model is given by its bare id, without the revision, and still has to be matched to
  // its folder. Nothing has recorded a use, so the row ends with "not used yet".
  EXPECT_NE(render(rows[0].row_text).find(" \u00b7 in use \u00b7 loaded on the CPU, about 1.0 GB of memory \u00b7 not used yet"),
            std::string::npos)
      << render(rows[0].row_text);
  EXPECT_TRUE(render(rows[4].row_text).starts_with("not one of Quendral's models \u00b7 1 B \u00b7 not in use \u00b7 not loaded"))
      << render(rows[4].row_text);
  // A built-in setting becomes a readable name; a model of a server has no entry to look up and is
  // shown as typed.
  EXPECT_EQ(render(chat_model_label("builtin:qwen3-14b")), "Qwen3 14B, built in");
  EXPECT_EQ(render(chat_model_label("qwen3:14b")), "qwen3:14b");
}

TEST_F(ModelRowsTest, ClearingNeverDeletesAModelInUse) {
  const auto models = builtin_models();
  lay_out(models[0]);
  lay_out(models[1]);
  Config config;
  // The larger model is the one in use, so the smaller one, equally complete on disk, shows that
  // clearing still works for the rest.
  config.search.ask_model = "builtin:qwen3-4b";
  auto client = helper::make_helper_client(config.search, std::nullopt, nullptr, [] { return false; });
  const auto entries = disk_use_report(config, LoadedModels{}, false);
  const auto used = match_disk_clear_target(entries, "qwen3 4b instruct");
  ASSERT_EQ(used.size(), 1u);
  EXPECT_TRUE(used[0]->in_use);
  // Asked for by name, a model in use is refused with an error that says where to delete it
  // instead.
  const auto refused = clear_one_disk_entry(*used[0], config, *client);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(render(refused.error()),
            "Qwen3 4B Instruct is in use: delete it under Built-in models, which says what comes instead.");

  // Clearing everything passes over the model in use silently: it is no failure, its folder stays,
  // and the unused model is gone afterwards.
  const ClearedAll all = clear_rebuildable_entries(entries, true, false, config, *client);
  EXPECT_TRUE(all.failures.empty());
  EXPECT_TRUE(fs::exists(models_ / "qwen3-4b-a06e946b"));
  EXPECT_FALSE(fs::exists(models_ / "qwen3-1.7b-d7f544ee"));
}

}  // namespace
}  // namespace quendral

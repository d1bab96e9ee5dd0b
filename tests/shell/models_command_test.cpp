// `quendral --models` run as the built program: the list of an empty and a
// filled models folder, the refused forms, deleting what is not in use, and
// the question before a model in use goes.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "core/models/builtin_models.h"
#include "tests/support/end_helpers.h"
#include "tests/support/file_io.h"
#include "tests/support/program_run.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

// Gives each test a home with an empty models folder and no config.toml. With no config, no
// setting names a model, so whatever a test puts in the folder starts out as not in use.
class ModelsCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = scratch_.path() / "h";
    models_ = home_ / ".cache" / "quendral" / "models";
    fs::create_directories(models_);
    fs::create_directories(home_ / ".config" / "quendral");
    env_ = {{"HOME", home_.string()}, {"PATH", "/usr/bin:/bin"}, {"LANG", "C"}};
    if (const char* asan = std::getenv("ASAN_OPTIONS")) env_["ASAN_OPTIONS"] = asan;
  }
  void TearDown() override { testing::end_helpers_of(home_); }

  // input is what the program reads as the answer to its question; left empty, it gives no answer,
  // which counts as a no.
  testing::ProgramOutcome models(std::vector<std::string> args, const std::string& input = {}) {
    args.insert(args.begin(), "--models");
    return testing::run_program(args, env_, scratch_.path(), input);
  }

  // The smallest built-in chat model, complete: sparse files of its pinned sizes.
  fs::path put_small_chat_model() {
    const BuiltinModel* model = builtin_model("builtin:qwen3-1.7b");
    // The folder name ends in the first eight characters of the first file's revision, here
    // d7f544ee. Taking it from the model table keeps the folder in step with what the program
    // looks for.
    const fs::path folder = models_ / ("qwen3-1.7b-" + std::string(model->files[0].revision.substr(0, 8)));
    fs::create_directories(folder);
    for (const ModelFile& file : model->files) {
      // Closing the temporary stream leaves an empty file, which resize_file then grows to the
      // pinned size without writing any data.
      std::ofstream(folder / std::string(file.name)).close();
      fs::resize_file(folder / std::string(file.name), file.size);
    }
    return folder;
  }

  fs::path config_file() const { return home_ / ".config" / "quendral" / "config.toml"; }

  testing::ScratchDir scratch_;
  fs::path home_;
  fs::path models_;
  std::map<std::string, std::string> env_;
};

TEST_F(ModelsCommandTest, ListsWhatIsOnDiskAndDeletesWhatIsNotInUse) {
  auto r = models({});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "No built-in model is downloaded.\n");

  const fs::path folder = put_small_chat_model();
  // Ties the derived name to the literal one that the tests below type on the command line.
  EXPECT_EQ(folder.filename(), "qwen3-1.7b-d7f544ee");
  r = models({});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("qwen3-1.7b-d7f544ee      Qwen3 1.7B\n  for Ask \u00b7 ")) << r.out;
  EXPECT_NE(r.out.find("\n  " + folder.string() + "\n"), std::string::npos) << r.out;
  // The closing hint fits this state: the one model on disk is not in use.
  EXPECT_TRUE(r.out.ends_with(": quendral --models delete unused\n")) << r.out;

  r = models({"delete", "unused"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("Deleted 1 not in use: ")) << r.out;
  EXPECT_TRUE(r.out.ends_with(" freed.\n")) << r.out;
  EXPECT_FALSE(fs::exists(folder));
}

TEST_F(ModelsCommandTest, RefusedFormsAndUnknownNames) {
  // The first element spells out its type so that the braced list can be deduced; the second then
  // converts to it. Here "delete" has either no name or one too many.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"delete"}, {"delete", "a", "b"}}) {
    const auto r = models(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("for --models: it takes delete NAME, delete unused\n"), std::string::npos) << r.err;
  }
  EXPECT_EQ(models({"remove", "x"}).status, 2);
  const auto r = models({"delete", "nothing-here"});
  // Status 1 is for a well-formed command whose name is unknown; the malformed forms above give 2.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "quendral: No built-in model is called nothing-here: quendral --models lists them.\n");
}

TEST_F(ModelsCommandTest, AModelInUseIsDeletedOnlyOnYesAndItsSettingMovesFirst) {
  const fs::path folder = put_small_chat_model();
  const std::string config = "[search]\nmeaning = true\nask_model = \"builtin:qwen3-1.7b\"\n";
  testing::write_file(config_file(), config);
  // Nothing listens on the places the look asks, so no server takes over.
  for (const char* answer : {"n\n", "", "yes\n"}) {
    const auto r = models({"delete", "qwen3-1.7b-d7f544ee"}, answer);
    EXPECT_EQ(r.status, 0) << r.err;
    // This question goes to standard output, whereas --meaning asks on the error stream.
    EXPECT_EQ(r.out, "Qwen3 1.7B is in use. Delete it anyway? [y/N] ") << answer;
    EXPECT_TRUE(fs::exists(folder));
    EXPECT_EQ(testing::read_file(config_file()), config);
  }
  // The model is named by its setting value in another letter case, where the loop used the folder
  // name; both forms find it. The spaces around y are ignored.
  const auto r = models({"delete", "builtin:QWEN3-1.7B"}, " y \n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Deleted Qwen3 1.7B: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Qwen3 1.7B was Ask's model: Ask is off until you choose another.\n"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(folder));
  // Checks just that no setting still names the deleted model, and leaves open how the rest of the
  // file reads.
  EXPECT_EQ(testing::read_file(config_file()).find("qwen3-1.7b"), std::string::npos) << testing::read_file(config_file());
}

}  // namespace
}  // namespace quendral

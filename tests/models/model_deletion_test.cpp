/*
 * These tests check what takes a model's place when its folder is about to be deleted, and how a
 * typed name is matched to an entry. Sparse files stand in for downloaded models below a scratch
 * cache folder, so the plan sees real sizes without using gigabytes of disk. Each plan is built
 * from the search settings, the entry that is going, an optional look at model servers and the
 * memory in GiB. The tests then read the settings the plan would change, and in one of them the
 * message that goes with the change.
 */
#include "core/models/model_deletion.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/models/builtin_models.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

using quendral::testing::ScopedEnv;
using quendral::testing::ScratchDir;

// The files of a built-in model in its folder, as sparse files of their sizes;
// `short_by` bytes fewer for the weights.
void put_model_files(std::string_view setting, std::uint64_t short_by = 0) {
  const BuiltinModel* model = builtin_model(setting);
  ASSERT_NE(model, nullptr);
  const auto folder = models_dir(*model);
  ASSERT_TRUE(folder);
  std::filesystem::create_directories(*folder);
  // The shortfall is taken from the first file in the list alone; the others get their full size,
  // so one size is the sole thing wrong with the folder.
  bool first = true;
  for (const ModelFile& f : model->files) {
    const auto path = *folder / std::string(f.name);
    std::ofstream(path).close();
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(f.size - (first ? short_by : 0))), 0);
    first = false;
  }
}

ModelEntry ask_entry(std::string label) {
  return ModelEntry{"m", std::move(label), "/nowhere", 1, true, ModelRole::ask};
}

// The cache variable is set in the constructor, before a test body runs, so that the folders
// put_model_files creates and the ones the plan looks into are both below the scratch folder.
struct ModelDeletionTest : ::testing::Test {
  ScratchDir cache;
  ScopedEnv env;
  ModelDeletionTest() { env.set("XDG_CACHE_HOME", cache.path().string()); }
};

TEST_F(ModelDeletionTest, TheNextAskModelIsTheLargestAtHandThatTheMemorySuits) {
  put_model_files("builtin:qwen3-14b");
  put_model_files("builtin:qwen3-4b");
  put_model_files("builtin:qwen3-1.7b");
  SearchConfig search = default_search_config();
  search.ask_model = "builtin:qwen3-1.7b";
  struct Case {
    std::uint64_t memory_gib;
    const char* next;
  };
  // All three models are on disk and the 1.7B one is going. At 24 GiB the 14B is passed over and
  // the 4B wins; at 32 GiB the 14B wins. At 8 or 0 GiB neither remaining model is offered, so the
  // setting is emptied and the message says Ask is off.
  for (const Case& c : {Case{24, "builtin:qwen3-4b"}, Case{32, "builtin:qwen3-14b"}, Case{8, ""}, Case{0, ""}}) {
    const auto plan = model_deletion_plan(search, ask_entry("Qwen3 1.7B"), nullptr, c.memory_gib);
    ASSERT_TRUE(plan);
    EXPECT_EQ((plan->changes.at("ask_model")).as_text(), c.next) << c.memory_gib;
    EXPECT_EQ(plan->message.key, *c.next ? "models.deleted_ask_now" : "models.deleted_ask_off");
  }
  // The advice itself (the smallest built-in) when it is at hand and not the one going.
  search.ask_model = "builtin:qwen3-4b";
  EXPECT_EQ((
                model_deletion_plan(search, ask_entry("Qwen3 4B Instruct"), nullptr, 8)->changes.at("ask_model")).as_text(),
            "builtin:qwen3-1.7b");
}

// With 64 GiB, memory cannot be what rules the 4B model out: its first file lacks one byte, so the
// folder does not count as a model at hand.
TEST_F(ModelDeletionTest, AModelOneByteShortIsNeverChosen) {
  put_model_files("builtin:qwen3-4b", 1);
  SearchConfig search = default_search_config();
  search.ask_model = "builtin:qwen3-1.7b";
  const auto plan = model_deletion_plan(search, ask_entry("Qwen3 1.7B"), nullptr, 64);
  EXPECT_EQ((plan->changes.at("ask_model")).as_text(), "");
}

TEST_F(ModelDeletionTest, MeaningMovesToAGraphicsServerOrTurnsOff) {
  const auto embedder = [](const char* name) { return ServerModel{name, std::nullopt, std::nullopt, true, false}; };
  LookResult probe;
  probe.servers = {{"http://cpu", "ollama", {embedder("nomic-embed")}, ServerKind::Ollama},
                   {"http://idle", "ollama", {embedder("bge-m3")}, ServerKind::Ollama},
                   {"http://gpu", "openai", {embedder("other-embed")}, ServerKind::LMStudio}};
  probe.ratings = {0, 2, 1};
  probe.machine.gpu = GpuCard{"Card", GpuVendor::AMD, 8};
  const ModelEntry meaning{"e5", "E5", "/x", 1, true, ModelRole::meaning};
  const SearchConfig search = default_search_config();
  auto plan = model_deletion_plan(search, meaning, &probe, 16);
  ASSERT_TRUE(plan);
  EXPECT_EQ((plan->changes.at("meaning_url")).as_text(), "http://gpu");
  EXPECT_EQ((plan->changes.at("meaning_model")).as_text(), "other-embed");
  // Without a probe, or with only a server on the processor: off.
  LookResult cpu_only;
  cpu_only.servers = {probe.servers[0]};
  cpu_only.ratings = {0};
  for (const LookResult* p : std::vector<const LookResult*>{nullptr, &cpu_only}) {
    plan = model_deletion_plan(search, meaning, p, 16);
    EXPECT_EQ((plan->changes.at("search_meaning")).as_bool(), false);
  }
  // Nothing depends on a model not in use, nor on one of another kind.
  EXPECT_FALSE(model_deletion_plan(search, ModelEntry{"x", "X", "/x", 1, false, ModelRole::ask}, nullptr, 16));
  // Here the entry is in use, so the role alone is what makes the plan empty; in the check before
  // it, the role is ask and the entry is not in use.
  EXPECT_FALSE(model_deletion_plan(search, ModelEntry{"x", "X", "/x", 1, true, ModelRole::other}, nullptr, 16));
  // Without graphics only servers rated 1 are tried.
  probe.machine.gpu.reset();
  const auto order = usable_servers(probe);
  ASSERT_EQ(order.size(), 1u);
  EXPECT_EQ(order[0].first->url, "http://gpu");
}

TEST(FindModelEntry, TypedNamesFindTheBuiltInModel) {
  const std::vector<ModelEntry> entries = {{"qwen3-4b-a06e946b", "Qwen3 4B Instruct", "/m", 1, false, ModelRole::ask}};
  // Label and folder name match in either case, spaces around the text are dropped, and a repeated
  // builtin: prefix is stripped. The bare qwen3-4b works without the revision at the end of the
  // folder name.
  for (const char* typed : {"Qwen3 4B Instruct", "qwen3 4b instruct", "qwen3-4b", " builtin:qwen3-4b ",
                            "builtin:builtin:qwen3-4b", "QWEN3-4B-A06E946B"})
    EXPECT_EQ(find_model_entry(entries, typed), &entries[0]) << typed;
  // The beginning of a label is not enough: a name must match as a whole.
  EXPECT_EQ(find_model_entry(entries, "qwen3 4b"), nullptr);
}

}  // namespace
}  // namespace quendral

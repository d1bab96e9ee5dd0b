/*
 * Holds the fixed table of built-in chat models and answers questions about it. A setting is
 * turned into a table row, the row into a cache folder, and the folder is then measured against
 * the row's file list. The table is constexpr with static storage, so the spans and pointers
 * handed out stay valid for the whole process and need no lock. The wording of a models-list row
 * is separate: it works from the facts passed in and does not consult the table.
 */
#include "core/models/builtin_models.h"

#include <sys/stat.h>

#include <array>
#include <algorithm>
#include <ctime>
#include <string>

#include "core/platform/program_folders.h"

namespace quendral {
namespace {

constexpr ModelFile kTokenizer{"Qwen/Qwen3-1.7B", "70d244cc86ccca08cf5af4e1e306ecf908b1ad5e", "tokenizer.json",
                               "aeb13307a71acd8fe81861d94ad54ab689df773318809eed3cbe794b4492dae4", 11'422'654};

// The weights must stay first in each list: models_dir takes the folder name from the front entry,
// and load_chat_model opens the front entry as the GGUF file.
constexpr std::array<ModelFile, 2> kSmallFiles{{
    {"unsloth/Qwen3-1.7B-GGUF", "d7f544eead698dbd1f15126ef60b45a1e1933222", "Qwen3-1.7B-Q4_K_M.gguf",
     "b139949c5bd74937ad8ed8c8cf3d9ffb1e99c866c823204dc42c0d91fa181897", 1'107'409'472},
    kTokenizer,
}};
constexpr std::array<ModelFile, 2> kInstructFiles{{
    {"unsloth/Qwen3-4B-Instruct-2507-GGUF", "a06e946bb6b655725eafa393f4a9745d460374c9",
     "Qwen3-4B-Instruct-2507-Q4_K_M.gguf", "3605803b982cb64aead44f6c1b2ae36e3acdb41d8e46c8a94c6533bc4c67e597",
     2'497'281'120},
    kTokenizer,
}};
constexpr std::array<ModelFile, 2> kLargeFiles{{
    {"unsloth/Qwen3-14B-GGUF", "a04a82c4739b3ef5fa6da7d10261db2c67dd1985", "Qwen3-14B-Q4_K_M.gguf",
     "5eaa0870bd81ed3b58a630a271234cfa604e43ffb3a19cd68e54a80dd9d52a66", 9'001'753'984},
    kTokenizer,
}};

constexpr std::array<BuiltinModel, 3> kBuiltinModels{{
    {"qwen3-1.7b", "Qwen3 1.7B", kSmallFiles, 8, 8192, 1409, 311, true},
    {"qwen3-4b", "Qwen3 4B Instruct", kInstructFiles, 16, 8192, 3633, 389, false},
    {"qwen3-14b", "Qwen3 14B", kLargeFiles, 32, 16384, 13212, 778, true},
}};

}  // namespace

std::span<const BuiltinModel> builtin_models() { return kBuiltinModels; }

// Matching is exact and case-sensitive: "builtin:qwen3-4b" loses its prefix and finds the second
// row, while "qwen3-4b" alone gives null.
const BuiltinModel* builtin_model(std::string_view setting) {
  constexpr std::string_view prefix = "builtin:";
  if (!setting.starts_with(prefix)) return nullptr;
  setting.remove_prefix(prefix.size());
  for (const BuiltinModel& m : kBuiltinModels)
    if (m.id == setting) return &m;
  return nullptr;
}

std::optional<std::filesystem::path> models_dir(const BuiltinModel& model) {
  const auto cache = app_cache_dir();
  if (!cache) return std::nullopt;
  std::string name(model.id);
  name += '-';
  // Part of the weights' revision is in the name, so pinning another revision leads to another
  // folder. The first row gives "qwen3-1.7b-d7f544ee".
  name += model.files.front().revision.substr(0, 8);
  return *cache / "models" / name;
}

bool model_files_complete(const std::filesystem::path& folder, std::span<const ModelFile> files) {
  for (const ModelFile& f : files) {
    struct stat st{};
    if (::stat((folder / std::string(f.name)).c_str(), &st) != 0) return false;
    // Only the size is compared, so files of several gigabytes are checked without being read. A
    // longer file fails just as a shorter one does.
    if (static_cast<std::uint64_t>(st.st_size) != f.size) return false;
  }
  return true;
}

Message model_row_text(const ModelRowFacts& facts) {
  using Serves = ModelRowFacts::Serves;
  Message serves;
  switch (facts.serves) {
    case Serves::meaning: serves = Message("models.for_meaning"); break;
    case Serves::ask: serves = Message("models.for_ask"); break;
    case Serves::transcripts: serves = Message("models.for_transcripts"); break;
    case Serves::other: serves = facts.note.value_or(Message::as_is("")); break;
  }
  Message loaded("models.not_loaded");
  if (facts.loaded_where)
    loaded = Message("models.loaded", {message_arg("where", *facts.loaded_where),
                                       message_arg("size", size_message(facts.loaded_memory))});
  Message used("models.never_used");
  if (facts.last_used) {
    // The cap keeps an absurdly large time from giving localtime_r a year that its int field
    // cannot hold.
    constexpr std::int64_t kLastSecondOf9999 = 253402300799;
    const std::time_t when = static_cast<std::time_t>(std::min(*facts.last_used, kLastSecondOf9999));
    std::tm parts{};
    localtime_r(&when, &parts);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%d", &parts);
    used = Message("models.used", {{"date", date}});
  }
  return Message("models.row", {message_arg("serves", std::move(serves)), message_arg("size", size_message(facts.size)),
                                message_arg("use", Message(facts.in_use ? "models.in_use" : "models.not_in_use")),
                                message_arg("loaded", std::move(loaded)), message_arg("used", std::move(used))});
}

}  // namespace quendral

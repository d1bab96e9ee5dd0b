/*
 * Turns entries of the models folder into display rows and removes them again. The folder's name
 * selects the model it should hold, exact file sizes tell whether an embedding or chat model is
 * complete, and the search settings and loaded state supply the rest. The row text is composed
 * last, from the settled fields. The listing sorts finished rows, and deletion takes such a row
 * back, relying on its role and path.
 */
#include "core/models/model_rows.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <system_error>

#include "core/base/error.h"
#include "core/base/stop.h"
#include "core/base/utf8.h"
#include "core/index/measure_folder.h"
#include "core/models/builtin_models.h"
#include "core/platform/program_folders.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kEmbeddingName = "multilingual-e5-small";
constexpr std::string_view kEmbeddingFolder = "multilingual-e5-small-614241f6";
struct SizedFile {
  std::string_view name;
  std::uint64_t size;
};
// Sizes in bytes, compared exactly: one missing or differing file leaves the folder marked
// unfinished.
constexpr std::array<SizedFile, 3> kEmbeddingFiles{{
    {"config.json", 655}, {"tokenizer.json", 17'082'730}, {"model.safetensors", 470'641'600}}};
// The sum of the three sizes above: 655 + 17,082,730 + 470,641,600. It has to change together with
// them.
constexpr std::uint64_t kEmbeddingMemory = 487'724'985;

bool has_size(const fs::path& file, std::uint64_t size) {
  struct stat st {};
  return ::stat(file.c_str(), &st) == 0 && static_cast<std::uint64_t>(st.st_size) == size;
}

// The model needs at least one file, since the first one's revision supplies the eight characters
// after the hyphen.
std::string folder_name(const BuiltinModel& model) {
  return std::string(model.id) + "-" + std::string(model.files.front().revision.substr(0, 8));
}

Message where_it_runs(bool gpu) { return Message(gpu ? "meaning.on_metal" : "meaning.on_cpu"); }

ModelRowFacts::Serves serves_of(ModelRole role) {
  switch (role) {
    case ModelRole::meaning: return ModelRowFacts::Serves::meaning;
    case ModelRole::ask: return ModelRowFacts::Serves::ask;
    case ModelRole::transcription: return ModelRowFacts::Serves::transcripts;
    case ModelRole::other: break;
  }
  return ModelRowFacts::Serves::other;
}

}  // namespace

ModelRow model_row_of_folder(const fs::path& entry, const SearchConfig& search, const LoadedModels& loaded) {
  ModelRow row;
  row.name = to_valid_utf8(entry.filename().string());
  row.display_name = row.name;
  row.path = entry;
  // A folder that cannot be measured keeps the size 0.
  if (const auto size = measure_folder(entry.string(), StopFlag{})) row.size = size->bytes;
  struct stat st {};
  if (::stat((entry / ".last-used").c_str(), &st) == 0) row.last_used = static_cast<std::int64_t>(st.st_mtime);

  // This folder is recognised by name alone and gets its role without a completeness check.
  if (row.name == "whisper") {
    row.display_name = "Whisper";
    row.role = ModelRole::transcription;
    row.in_use = search.whisper;
  } else if (row.name == kEmbeddingFolder) {
    row.display_name = std::string(kEmbeddingName);
    bool complete = true;
    for (const SizedFile& file : kEmbeddingFiles) complete = complete && has_size(entry / file.name, file.size);
    if (complete) {
      row.role = ModelRole::meaning;
      row.in_use = search.meaning && search.meaning_engine == "builtin";
      // Independent of in_use: a model can still be loaded after the settings have moved to
      // another.
      if (loaded.meaning_on_gpu) {
        row.loaded_where = where_it_runs(*loaded.meaning_on_gpu);
        row.memory = kEmbeddingMemory;
      }
    } else {
      row.note = Message("models.unfinished");
    }
  } else {
    const BuiltinModel* chat = nullptr;
    // The whole name must match, revision included; a known id with another revision is handled
    // further down as older.
    for (const BuiltinModel& model : builtin_models())
      if (row.name == folder_name(model)) chat = &model;
    if (chat != nullptr) {
      row.display_name = std::string(chat->display_name);
      if (model_files_complete(entry, chat->files)) {
        row.role = ModelRole::ask;
        row.in_use = search.ask_model == "builtin:" + std::string(chat->id);
        if (loaded.chat_id == chat->id) {
          row.loaded_where = where_it_runs(loaded.chat_on_gpu);
          // The memory shown is the sum of the model's file sizes, not a measurement.
          for (const ModelFile& file : chat->files) row.memory += file.size;
        }
      } else {
        row.note = Message("models.unfinished");
      }
    } else {
      // Cuts at the last hyphen only, so "some-model-1234abcd" gives "some-model" and ids may
      // contain hyphens. A match is noted as older, but the role stays `other`, which sorts the
      // row after the usable ones.
      const std::size_t hyphen = row.name.rfind('-');
      const std::string stem = hyphen == std::string::npos ? row.name : row.name.substr(0, hyphen);
      row.note = Message("models.other");
      for (const BuiltinModel& model : builtin_models())
        if (stem == model.id) {
          row.display_name = std::string(model.display_name);
          row.note = Message("models.older");
        }
      if (stem == kEmbeddingName) {
        row.display_name = std::string(kEmbeddingName);
        row.note = Message("models.older");
      }
    }
  }
  // Copied only after every branch has settled role, note, use and memory; a field set later would
  // be absent from the text.
  ModelRowFacts facts;
  facts.serves = serves_of(row.role);
  facts.note = row.note;
  facts.size = row.size;
  facts.in_use = row.in_use;
  facts.loaded_where = row.loaded_where;
  facts.loaded_memory = row.memory;
  facts.last_used = row.last_used;
  row.row_text = model_row_text(facts);
  return row;
}

std::vector<ModelRow> downloaded_model_rows(const SearchConfig& search, const LoadedModels& loaded) {
  std::vector<ModelRow> rows;
  const auto cache = app_cache_dir();
  if (!cache) return rows;
  std::error_code ec;
  // A folder that cannot be opened gives no rows, and an error midway ends the loop with the rows
  // gathered so far.
  for (fs::directory_iterator it(*cache / "models", ec), end; !ec && it != end; it.increment(ec))
    rows.push_back(model_row_of_folder(it->path(), search, loaded));
  std::stable_sort(rows.begin(), rows.end(), [](const ModelRow& a, const ModelRow& b) {
    if (a.in_use != b.in_use) return a.in_use;
    const bool a_known = a.role != ModelRole::other;
    const bool b_known = b.role != ModelRole::other;
    if (a_known != b_known) return a_known;
    return a.display_name < b.display_name;
  });
  return rows;
}

Status delete_model_folder(const ModelRow& row, const std::function<void()>& unload) {
  // Unloading comes first, so the Ask model is let go before its files disappear.
  if (row.role == ModelRole::ask && unload) unload();
  std::error_code ec;
  // Looks at the entry itself, not at a link's target: a link to a folder is no directory here, so
  // only the link is removed.
  const auto own = fs::symlink_status(row.path, ec);
  if (ec || own.type() == fs::file_type::not_found) return {};
  if (own.type() == fs::file_type::directory)
    fs::remove_all(row.path, ec);
  else
    fs::remove(row.path, ec);
  // An entry that vanishes between the check and the removal still counts as deleted.
  if (ec && ec != std::errc::no_such_file_or_directory) return Error::os(ec.value(), row.path.string());
  return {};
}

Message chat_model_label(std::string_view setting) {
  if (const BuiltinModel* model = builtin_model(setting))
    return Message("ask.builtin_name", {{"model", std::string(model->display_name)}});
  return Message::as_is(std::string(setting));
}

}  // namespace quendral

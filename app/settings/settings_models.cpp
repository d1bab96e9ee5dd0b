/*
 * Keeps the list of downloaded models on the screen and turns it into rows. settings_models
 * compares the kept list's two keys, the loaded state and a text made of the model settings, and
 * rebuilds it when either differs. add_model_rows then appends rows from that list without
 * touching the disk.
 */
#include "app/settings/settings_models.h"

#include <memory>
#include <utility>

#include "core/i18n/render.h"
#include "core/i18n/tr.h"

namespace quendral {
namespace {

bool same_loaded(const LoadedModels& a, const LoadedModels& b) {
  return a.chat_id == b.chat_id && a.chat_on_gpu == b.chat_on_gpu && a.meaning_on_gpu == b.meaning_on_gpu;
}

// What decides which models are in use.
std::string model_uses(const SearchConfig& search) {
  std::string uses = search.meaning ? "1" : "0";
  // The line break between parts keeps different settings from giving the same text: "ab" and "c"
  // would otherwise equal "a" and "bc".
  for (const std::string* part : {&search.meaning_engine, &search.meaning_model, &search.ask_model,
                                  &search.ask_code_model, &search.whisper_model})
    uses += '\n' + *part;
  return uses;
}

}  // namespace

const SettingsModels& settings_models(const SettingsScreen& screen, const SearchConfig& search,
                                      const LoadedModels& loaded) {
  std::string uses = model_uses(search);
  // The null test must come first, as the other two read through the pointer.
  if (!screen.models || !same_loaded(screen.models->loaded, loaded) || screen.models->uses != uses) {
    auto fresh = std::make_shared<SettingsModels>();
    fresh->loaded = loaded;
    fresh->uses = std::move(uses);
    fresh->rows = downloaded_model_rows(search, loaded);
    // The old list is replaced, not edited, so a reference from an earlier call may no longer be
    // valid after this.
    screen.models = std::move(fresh);
  }
  return *screen.models;
}

void add_model_rows(const SettingsModels& models, std::vector<SettingsRow>& rows) {
  if (models.rows.empty()) {
    SettingsRow none;
    none.kind = RowKind::Line;
    none.title = tr("models.none");
    none.hint = tr("models.hint");
    rows.push_back(std::move(none));
    return;
  }
  std::uint64_t unused = 0;
  for (const ModelRow& model : models.rows) {
    SettingsRow row;
    row.kind = RowKind::Model;
    row.id = model.name;
    row.title = model.display_name;
    row.value = render(model.row_text);
    row.hint = model.path.string();
    row.size = model.size;
    row.flag = model.in_use;
    rows.push_back(std::move(row));
    if (!model.in_use) unused += model.size;
  }
  // Goes by bytes, not by the number of models: unused models of 300 and 200 bytes give a button
  // for 500, while unused ones of size 0 give none.
  if (unused > 0) {
    SettingsRow button;
    button.kind = RowKind::DeleteUnused;
    button.size = unused;
    rows.push_back(std::move(button));
  }
}

}  // namespace quendral

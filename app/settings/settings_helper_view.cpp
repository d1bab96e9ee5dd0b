/*
 * Translates the helper's status into the records the Settings screen shows, and gathers the speed
 * advice for the models in use. kept_helper_status supplies the status that status_for_settings
 * and loaded_models_of convert; neither of these asks the helper anything. The advice is built
 * from the kept look at the model servers and is empty while there is none.
 * refresh_settings_helper_view is the part that requests a status and, when models are shown or
 * advice is wanted, a look.
 */
#include "app/settings/settings_helper_view.h"

#include <memory>
#include <string>
#include <utility>

#include "app/shell/app.h"
#include "app/shell/helper_status.h"
#include "app/shell/looks.h"
#include "app/shell/session.h"
#include "core/config/named_settings.h"
#include "core/helper/helper_client.h"
#include "core/helper/meaning_device_text.h"
#include "core/i18n/render.h"
#include "core/meaning/servers/server_look.h"
#include "core/models/chat_speed.h"
#include "core/models/speed_advice.h"

namespace quendral {
namespace {

// With no default case, a compiler that warns about unhandled enumerators points here when a state
// is added; a value outside the enumeration reads as building.
IndexState index_state_of(NameIndexState state) {
  switch (state) {
    case NameIndexState::stale: return IndexState::stale;
    case NameIndexState::building: return IndexState::building;
    case NameIndexState::ready: return IndexState::ready;
  }
  return IndexState::building;
}

// Kept without a default case for the same reason as index_state_of, but an unknown kind falls
// back to failed.
TikaState::Kind tika_kind_of(helper::TikaState::Kind kind) {
  using K = helper::TikaState::Kind;
  switch (kind) {
    case K::pulling: return TikaState::Kind::pulling;
    case K::ready: return TikaState::Kind::ready;
    case K::no_runtime: return TikaState::Kind::no_runtime;
    case K::failed: return TikaState::Kind::failed;
  }
  return TikaState::Kind::failed;
}

// The two sets of kinds do not match one to one: the helper's off is shown as failed, with its
// text carried along to say more. The byte counts are filled in for a download alone and keep
// their defaults otherwise.
TranscriptionState transcription_state_of(const helper::TranscriptionState& state) {
  using K = helper::TranscriptionState::Kind;
  TranscriptionState out;
  out.text = state.text;
  switch (state.kind) {
    case K::idle: out.kind = TranscriptionState::Kind::idle; break;
    case K::working: out.kind = TranscriptionState::Kind::working; break;
    case K::paused: out.kind = TranscriptionState::Kind::paused; break;
    case K::battery: out.kind = TranscriptionState::Kind::battery; break;
    case K::downloading:
      out.kind = TranscriptionState::Kind::downloading;
      out.done_bytes = state.received;
      out.total_bytes = state.total;
      break;
    case K::pulling: out.kind = TranscriptionState::Kind::pulling; break;
    case K::off: out.kind = TranscriptionState::Kind::failed; break;
  }
  return out;
}

// The setting that names the [search] key `key`, by the settings table.
const NamedSetting* search_setting_of_key(const std::string& key) {
  // The third part of the path must be empty, so a setting nested deeper under the same key is not
  // mistaken for the key itself. The result points into the settings table and is null when no
  // setting names the key.
  for (const NamedSetting& def : NAMED_SETTINGS)
    if (def.key_path[0] == "search" && def.key_path[1] == key && def.key_path[2].empty()) return &def;
  return nullptr;
}

}  // namespace

// Without a helper client this is a default status, so callers need no check of their own.
helper::Status kept_helper_status(const App& app) {
  const helper::SharedHelperClient& client = app.session().helper;
  return client ? helper::helper_status_at_once(client, {}) : helper::Status{};
}

// The device text, Tika and the transcripts are optional in the helper's status and stay unset
// here when it has none, which keeps "not reported" apart from a reported zero.
HelperStatus status_for_settings(const helper::Status& status) {
  HelperStatus out;
  out.state = index_state_of(status.state);
  out.len = status.len;
  out.texts = status.texts;
  out.pending = status.pending;
  out.bytes = status.bytes;
  out.error = status.error;
  out.paused = status.paused;
  out.meaning_pending = status.meaning_pending;
  out.meaning_done = status.meaning_done;
  out.meaning_changing = status.meaning_changing;
  out.meaning_passages = status.meaning_passages;
  out.meaning_ms_per_passage = status.meaning_ms_per_passage;
  out.meaning_error = status.meaning_error;
  if (status.meaning_runs) out.meaning_runs = render(meaning_device_text(*status.meaning_runs));
  if (status.tika) out.tika = TikaState{tika_kind_of(status.tika->kind), status.tika->text};
  if (status.transcripts) {
    const helper::TranscriptionStatus& t = *status.transcripts;
    TranscriptionStatus mine;
    mine.waiting = t.waiting;
    mine.done = t.done;
    mine.left = t.left;
    if (t.current) mine.current = TranscriptionFile{t.current->path.string(), t.current->percent};
    mine.state = transcription_state_of(t.state);
    out.transcripts = std::move(mine);
  }
  return out;
}

// What the helper does not report as loaded leaves the defaults of LoadedModels in place.
LoadedModels loaded_models_of(const helper::Status& status) {
  LoadedModels loaded;
  if (status.chat_loaded) {
    loaded.chat_id = status.chat_loaded->id;
    loaded.chat_on_gpu = status.chat_loaded->flag;
  }
  if (status.meaning_runs) loaded.meaning_on_gpu = status.meaning_runs->metal;
  return loaded;
}

// The engine's name counts only while meaning is on: "builtin" with meaning off and no ask_model
// wants no advice.
bool wants_speed_advice(const SearchConfig& search) {
  return !search.ask_model.empty() || (search.meaning && search.meaning_engine == "builtin");
}

std::vector<SpeedAdvice> settings_speed_advice(const SearchConfig& search) {
  std::vector<SpeedAdvice> out;
  if (!wants_speed_advice(search)) return out;
  // Holding the shared pointer keeps this look alive through the loop, even if a newer one takes
  // its place meanwhile.
  const std::shared_ptr<const LookResult> look = kept_model_server_look();
  if (!look) return out;
  for (const ModelSpeedAdvice& advice : model_speed_advice(search, *look, chat_speed_if_measured())) {
    SpeedAdvice mine;
    mine.text = advice.text;
    mine.detail = advice.short_text;
    mine.action_label = advice.button;
    mine.about_ask = advice.about_ask;
    mine.second_flag = advice.tip;
    // Advice names keys of [search] while the screen saves by setting name, so each key is
    // translated; one that no named setting covers is dropped from the changes, though the advice
    // itself is still listed.
    for (const auto& [key, value] : advice.changes)
      if (const NamedSetting* def = search_setting_of_key(key)) mine.changes.emplace(std::string(def->name), value);
    out.push_back(std::move(mine));
  }
  return out;
}

void refresh_settings_helper_view(App& app, bool models_shown) {
  if (app.session().helper) (void)helper_status_now(app);
  // The same test as in settings_speed_advice, so no look is requested for advice that would come
  // back empty anyway.
  if (models_shown || wants_speed_advice(app.looks().config.search)) (void)look_for_model_servers_cached(false, app.looks().config.search);
}

}  // namespace quendral

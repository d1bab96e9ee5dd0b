/*
 * Works out what the settings should become when a model in use is deleted, without applying
 * anything. The entry's role selects the case: transcription is switched off, meaning search moves
 * to a server's embedding model or is switched off, and Ask moves to the model next_ask_model
 * finds or to an empty setting. Each plan pairs the changes with the sentence describing them, so
 * the two must be altered together.
 */
#include "core/models/model_deletion.h"

#include <algorithm>

#include "core/base/ascii_case.h"
#include "core/base/trim.h"
#include "core/models/builtin_models.h"
#include "core/models/model_advice.h"

namespace quendral {
namespace {

bool builtin_at_hand(const BuiltinModel& model) {
  const auto folder = models_dir(model);
  return folder && model_files_complete(*folder, model.files);
}

// The next Ask model once the current one goes; empty: none at hand.
std::string next_ask_model(const SearchConfig& search, const LookResult* look, std::uint64_t memory_gib) {
  const std::string advice = machine_model_advice(search, look);
  // The advice is either a built-in setting or the name of a server's model; this lookup tells
  // them apart. A built-in one is refused when it is the model being given up or its files are
  // incomplete, and the search below goes on.
  if (const BuiltinModel* model = builtin_model(advice)) {
    if (advice != search.ask_model && builtin_at_hand(*model)) return advice;
  } else {
    return advice;
  }
  const auto models = builtin_models();
  // Walks the built-in table from its end, so the order of the table is the order of preference.
  for (auto it = models.rbegin(); it != models.rend(); ++it) {
    const std::string setting = "builtin:" + std::string(it->id);
    if (setting == search.ask_model || !builtin_at_hand(*it)) continue;
    // With 24 GiB, qwen3-14b is passed over and qwen3-4b is allowed. Models not named here have no
    // memory condition.
    const std::uint64_t needs = it->id == "qwen3-14b" ? 32 : it->id == "qwen3-4b" ? 16 : 0;
    if (needs > 0 && memory_gib < needs) continue;
    return setting;
  }
  return {};
}

}  // namespace

Message builtin_model_row(const std::string& setting) {
  if (const BuiltinModel* m = builtin_model(setting))
    return Message("ask.builtin_name", {{"model", std::string(m->display_name)}});
  return Message::as_is(setting);
}

std::optional<DeletionPlan> model_deletion_plan(const SearchConfig& search, const ModelEntry& entry,
                                                const LookResult* look, std::uint64_t memory_gib) {
  if (!entry.in_use) return std::nullopt;
  DeletionPlan plan;
  switch (entry.role) {
    case ModelRole::other:
      return std::nullopt;
    case ModelRole::transcription:
      plan.changes["search_whisper"] = false;
      plan.message = Message("models.deleted_whisper_off");
      return plan;
    case ModelRole::meaning:
      if (look) {
        for (const auto& [server, gpu] : usable_servers(*look)) {
          // With an empty wish, pick_server_model goes straight to its preferred embedding
          // families, then to the first model that can embed. Engine, address and model are then
          // changed as one set, since they describe the same server.
          if (auto m = pick_server_model(server->models, ModelKind::embedding, "")) {
            plan.changes["meaning_engine"] = server->api;
            plan.changes["meaning_url"] = server->url;
            plan.changes["meaning_model"] = *m;
            plan.message = Message("models.deleted_meaning_now", {{"model", entry.label}, {"next", *m}});
            return plan;
          }
        }
      }
      plan.changes["search_meaning"] = false;
      plan.message = Message("models.deleted_meaning_off", {{"model", entry.label}});
      return plan;
    case ModelRole::ask: {
      const std::string next = next_ask_model(search, look, memory_gib);
      // An empty value is stored as well: it leaves Ask without a model, and the message below
      // says so.
      plan.changes["ask_model"] = next;
      if (next.empty())
        plan.message = Message("models.deleted_ask_off", {{"model", entry.label}});
      else
        plan.message =
            Message("models.deleted_ask_now", {{"model", entry.label}, message_arg("next", builtin_model_row(next))});
      return plan;
    }
  }
  return std::nullopt;
}

const ModelEntry* find_model_entry(const std::vector<ModelEntry>& entries, std::string_view typed) {
  // Repeated prefixes go too: "builtin:builtin:qwen3-4b" becomes "qwen3-4b".
  std::string q(trim(typed));
  while (q.starts_with("builtin:")) q.erase(0, 8);
  q = ascii_lower(q);
  // All names are tried before any label, so a name wins over another entry's equal label. The
  // pointer returned points into `entries` and lasts only as long as that vector is unchanged.
  for (const ModelEntry& e : entries)
    if (ascii_lower(e.name) == q) return &e;
  for (const ModelEntry& e : entries) {
    if (e.role == ModelRole::other) continue;
    if (ascii_lower(e.label) == q) return &e;
    // An entry does not carry its built-in id, so the id is reached through the table row with the
    // same display name.
    for (const BuiltinModel& m : builtin_models())
      if (e.label == m.display_name && q == m.id) return &e;
  }
  return nullptr;
}

}  // namespace quendral

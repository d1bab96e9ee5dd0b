#include "core/models/model_deletion.h"

#include <unistd.h>

#include <algorithm>

#include "core/base/ascii_case.h"
#include "core/base/trim.h"
#include "core/models/builtin_models.h"

namespace quendral {
namespace {

bool can_do(const ServerModel& m, ModelKind kind) { return kind == ModelKind::embedding ? m.embeds : m.chats; }

// The first capable model whose lower-cased name starts with `want`, else
// the first that contains it.
std::optional<std::string> model_named_like(const std::vector<ServerModel>& models, ModelKind kind,
                                            std::string_view want) {
  const std::string w = ascii_lower(want);
  for (const ServerModel& m : models)
    if (can_do(m, kind) && ascii_lower(m.name).starts_with(w)) return m.name;
  for (const ServerModel& m : models)
    if (can_do(m, kind) && ascii_lower(m.name).find(w) != std::string::npos) return m.name;
  return std::nullopt;
}

// The chat model size this machine's memory suits, as model servers name it.
std::string_view recommended_chat_model(std::uint64_t memory_gib) {
  if (memory_gib >= 32) return "qwen3:14b";
  if (memory_gib >= 16) return "qwen3:4b";
  return "qwen3:1.7b";
}

bool builtin_at_hand(const BuiltinModel& model) {
  const auto folder = models_dir(model);
  return folder && model_files_complete(*folder, model.files);
}

// The next Ask model once the current one goes; empty: none at hand.
std::string next_ask_model(const SearchConfig& search, const ServerProbe* probe, std::uint64_t memory_gib) {
  const std::string advice = machine_model_advice(search, probe, memory_gib);
  if (const BuiltinModel* model = builtin_model(advice)) {
    if (advice != search.ask_model && builtin_at_hand(*model)) return advice;
  } else {
    return advice;
  }
  const auto models = builtin_models();
  for (auto it = models.rbegin(); it != models.rend(); ++it) {
    const std::string setting = "builtin:" + std::string(it->id);
    if (setting == search.ask_model || !builtin_at_hand(*it)) continue;
    const std::uint64_t needs = it->id == "qwen3-14b" ? 32 : it->id == "qwen3-4b" ? 16 : 0;
    if (needs > 0 && memory_gib < needs) continue;
    return setting;
  }
  return {};
}

}  // namespace

std::uint64_t machine_memory_gib() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page <= 0) return 0;
  const std::uint64_t bytes = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page);
  constexpr std::uint64_t gib = 1ull << 30;
  return (bytes + gib - 1) / gib;
}

std::optional<std::string> pick_server_model(const std::vector<ServerModel>& models, ModelKind kind,
                                             std::optional<std::string_view> preferred) {
  if (preferred)
    if (auto m = model_named_like(models, kind, *preferred)) return m;
  const std::vector<std::string_view> usual = kind == ModelKind::embedding
                                                  ? std::vector<std::string_view>{"bge-m3", "nomic"}
                                                  : std::vector<std::string_view>{"qwen"};
  for (std::string_view u : usual)
    if (auto m = model_named_like(models, kind, u)) return m;
  for (const ServerModel& m : models)
    if (can_do(m, kind)) return m.name;
  return std::nullopt;
}

std::vector<std::pair<const FoundServer*, bool>> servers_by_gpu_rating(const ServerProbe& probe) {
  const std::size_t n = std::min(probe.servers.size(), probe.ratings.size());
  const bool hardware = probe.graphics_card || probe.accelerator;
  std::vector<std::pair<const FoundServer*, bool>> out;
  for (std::size_t i = 0; i < n; ++i) {
    const int r = probe.ratings[i];
    if (r == 1 || (hardware && r == 2)) out.emplace_back(&probe.servers[i], r == 1);
  }
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second && !b.second; });
  return out;
}

std::string machine_model_advice(const SearchConfig&, const ServerProbe* probe, std::uint64_t memory_gib) {
  if (probe) {
    for (const auto& [server, gpu] : servers_by_gpu_rating(*probe))
      if (auto m = pick_server_model(server->models, ModelKind::chat, recommended_chat_model(memory_gib))) return *m;
  }
  return "builtin:qwen3-1.7b";
}

Message builtin_model_row(const std::string& setting) {
  if (const BuiltinModel* m = builtin_model(setting))
    return Message("ask.builtin_name", {{"model", std::string(m->display_name)}});
  return Message::as_is(setting);
}

std::optional<DeletionPlan> model_deletion_plan(const SearchConfig& search, const ModelEntry& entry,
                                                const ServerProbe* probe, std::uint64_t memory_gib) {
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
      if (probe) {
        for (const auto& [server, gpu] : servers_by_gpu_rating(*probe)) {
          if (auto m = pick_server_model(server->models, ModelKind::embedding, std::nullopt)) {
            plan.changes["meaning_engine"] = server->kind;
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
      const std::string next = next_ask_model(search, probe, memory_gib);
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
  std::string q(trim(typed));
  while (q.starts_with("builtin:")) q.erase(0, 8);
  q = ascii_lower(q);
  for (const ModelEntry& e : entries)
    if (ascii_lower(e.name) == q) return &e;
  for (const ModelEntry& e : entries) {
    if (e.role == ModelRole::other) continue;
    if (ascii_lower(e.label) == q) return &e;
    for (const BuiltinModel& m : builtin_models())
      if (e.label == m.display_name && q == m.id) return &e;
  }
  return nullptr;
}

}  // namespace quendral

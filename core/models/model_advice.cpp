/*
 * Turns the detected hardware and the servers found into recommended models. machine_advice picks
 * a chat model by the card's memory, and machine_model_advice uses that name as its wish when it
 * searches the configured server's models, falling back to the smallest built-in one. Which
 * servers count as configured is settled by configured_server_url and same_server together. The
 * functions keep no state between calls.
 */
#include "core/models/model_advice.h"

#include "core/base/ascii_case.h"
#include "core/config/server_address.h"
#include "core/i18n/tr.h"
#include "core/text/white_space.h"

namespace quendral {
namespace {

constexpr std::string_view kOllamaHere = "http://localhost:11434";
constexpr std::string_view kInstallOllama = "pkg install ollama";
constexpr std::string_view kSmallestBuiltin = "builtin:qwen3-1.7b";

bool can_do(const ServerModel& m, ModelKind kind) { return kind == ModelKind::embedding ? m.embeds : m.chats; }

// Two passes, so a name that begins with the wish beats an earlier one that merely contains it;
// within a pass the list's order decides. An empty wish would match the first candidate.
std::optional<std::string> named_like(const std::vector<const ServerModel*>& candidates, std::string_view want) {
  const std::string w = ascii_lower(want);
  for (const ServerModel* m : candidates)
    if (ascii_lower(m->name).starts_with(w)) return m->name;
  for (const ServerModel* m : candidates)
    if (ascii_lower(m->name).find(w) != std::string::npos) return m->name;
  return std::nullopt;
}

// "localhost:11434" gives "11434". Without a colon the result is empty, so two local addresses
// that both lack a port compare as equal.
std::string_view port_text(std::string_view host) {
  const std::size_t colon = host.rfind(':');
  return colon == std::string_view::npos ? std::string_view() : host.substr(colon + 1);
}

}  // namespace

std::optional<OllamaAdvice> ollama_speed_advice(const GpuInfo& machine, std::size_t servers_found) {
  if (!machine.gpu || servers_found != 0) return std::nullopt;
  // A card whose memory is unknown passes this test and still gets the advice.
  if (machine.gpu->vram_gb && *machine.gpu->vram_gb < 4) return std::nullopt;
  OllamaAdvice advice;
  advice.command = std::string(kInstallOllama);
  const std::string how = tr("setup.ollama_install", {{"cmd", advice.command}});
  const auto sentence = [&](const std::string& h) {
    return tr("setup.faster_ollama", {{"gpu", machine.gpu->name}, {"backend", "Vulkan"}, {"how", h}});
  };
  const std::string full = sentence(how);
  // The sentence is built a second time with an empty instruction, to find where the translated
  // text ends before it. Trailing white space is cut from `text` and so lands at the start of
  // `rest`.
  const std::string lead = sentence("");
  const std::string_view kept = trim_white_space(lead);
  advice.text = lead.substr(0, static_cast<std::size_t>(kept.data() + kept.size() - lead.data()));
  // A translation that puts the instruction in mid-sentence may not begin with `text`; then the
  // instruction simply follows after a space.
  advice.rest = full.starts_with(advice.text) ? full.substr(advice.text.size()) : " " + how;
  return advice;
}

MachineAdvice machine_advice(const GpuInfo& machine, std::size_t servers_found) {
  MachineAdvice advice;
  advice.ollama = ollama_speed_advice(machine, servers_found);
  // meaning_model and server_kind stay unset here, which stands for the built-in meaning model.
  if (!machine.gpu) {
    advice.chat_model = "qwen3:4b";
    advice.why = tr("setup.why_cpu", {{"ram", std::to_string(machine.ram_gb)}});
    return advice;
  }
  // Unknown memory counts as 0 and gets the smallest choice. 16 GB gives qwen3:14b, 12 GB gives
  // qwen3:8b, 6 GB gives qwen3:4b.
  const std::uint64_t vram = machine.gpu->vram_gb.value_or(0);
  advice.chat_model = vram >= 16 ? "qwen3:14b" : vram >= 8 ? "qwen3:8b" : "qwen3:4b";
  advice.meaning_model = "bge-m3";
  advice.why = tr("setup.why_vulkan", {{"gpu", machine.gpu->name}, {"chat", advice.chat_model}});
  advice.server_kind = ServerKind::Ollama;
  return advice;
}

std::string configured_server_url(const SearchConfig& search) {
  // A written address wins whatever the engine is; the engine matters only when there is none.
  if (!search.meaning_url.empty()) return search.meaning_url;
  if (search.meaning_engine == "openai") return {};
  return std::string(kOllamaHere);
}

std::vector<std::pair<const FoundServer*, bool>> servers_for_config(const SearchConfig& search, const LookResult& look) {
  const std::string address = configured_server_url(search);
  std::vector<std::pair<const FoundServer*, bool>> out;
  for (const auto& pair : usable_servers(look)) {
    if (!same_server(pair.first->url, address)) continue;
    if (search.meaning_engine == "builtin" && pair.first->kind != ServerKind::Ollama) continue;
    out.push_back(pair);
  }
  return out;
}

std::optional<std::string> pick_server_model(const std::vector<ServerModel>& models, ModelKind kind,
                                             std::string_view wanted) {
  std::vector<const ServerModel*> candidates;
  for (const ServerModel& m : models)
    if (can_do(m, kind)) candidates.push_back(&m);
  if (candidates.empty()) return std::nullopt;
  // A wish that matches nothing is no failure. For "qwen3:8b" on a server with "llama3" and
  // "qwen2.5:7b", the family pass finds "qwen2.5:7b".
  if (!wanted.empty())
    if (auto m = named_like(candidates, wanted)) return m;
  const std::vector<std::string_view> families = kind == ModelKind::embedding
                                                     ? std::vector<std::string_view>{"bge-m3", "nomic"}
                                                     : std::vector<std::string_view>{"qwen"};
  for (std::string_view family : families)
    if (auto m = named_like(candidates, family)) return m;
  return candidates.front()->name;
}

std::string machine_model_advice(const SearchConfig& search, const LookResult* look) {
  if (!look) return std::string(kSmallestBuiltin);
  // The server count affects only the Ollama advice inside machine_advice, not the chat model
  // taken here.
  const std::string wanted = machine_advice(look->machine, look->servers.size()).chat_model;
  // The first matching server with a chat model decides, even if a later one has the wished model
  // itself.
  for (const auto& [server, sure] : servers_for_config(search, *look))
    if (auto m = pick_server_model(server->models, ModelKind::chat, wanted)) return *m;
  return std::string(kSmallestBuiltin);
}

bool same_server(std::string_view a, std::string_view b) {
  const std::string_view host_a = strip_url_scheme(a);
  const std::string_view host_b = strip_url_scheme(b);
  if (host_a == host_b) return true;
  return is_local_server(a) && is_local_server(b) && port_text(host_a) == port_text(host_b);
}

}  // namespace quendral

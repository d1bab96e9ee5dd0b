// Steps 2 and 3 of the search set-up: where the vectors come from (a model
// server found here or typed in, or the built-in model) and the model that
// makes them.
#include <algorithm>

#include "app/shell/running_helper.h"
#include "app/shell/setup_wizard_steps.h"
#include "core/config/config_loader.h"
#include "core/config/search_config.h"
#include "core/helper/meaning_device_text.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"
#include "core/meaning/builtin_meaning_files.h"
#include "core/meaning/servers/server_discovery.h"
#include "core/meaning/servers/server_placement.h"
#include "core/models/model_advice.h"
#include "core/space/disk_clearing.h"

namespace quendral {
namespace {

// A fixed text, not worked out from the files, so it has to be changed by hand when they change.
constexpr const char* kBuiltinMeaningSize = "465 MB";

// A model that both embeds and chats is counted in both numbers.
std::size_t count_models(const FoundServer& server, bool embeds) {
  return static_cast<std::size_t>(std::count_if(server.models.begin(), server.models.end(), [&](const ServerModel& m) {
    return embeds ? m.embeds : m.chats;
  }));
}

std::string server_found_line(const std::optional<std::string>& recommended, const FoundServer& server) {
  std::string line = tr("setup.found", {{"server", std::string(server_kind_name(server.kind))},
                                        {"url", server.url},
                                        {"embed", std::to_string(count_models(server, true))},
                                        {"chat", std::to_string(count_models(server, false))}});
  if (recommended && *recommended == server.url) line += " [" + tr("setup.recommended") + "]";
  return line;
}

// Gives for example "<name> (8 GB) + NPU". With no graphics card the NPU is added to the text that
// says so.
std::string machine_text(const GpuInfo& machine) {
  std::string what = tr("setup.no_gpu");
  if (machine.gpu) {
    what = machine.gpu->name;
    if (machine.gpu->vram_gb) what += " (" + std::to_string(*machine.gpu->vram_gb) + " GB)";
  }
  if (machine.npu) what += " + NPU";
  return what;
}

// The first server of the advised kind wins. Otherwise the servers are scored and the last of the
// best is taken: scores 1, 2, 2 give the third. Any score beats the starting -1, so `best` is set
// by the end of the loop.
std::optional<std::string> recommended_url(const std::vector<FoundServer>& servers, const MachineAdvice& advice) {
  if (servers.empty()) return std::nullopt;
  if (advice.server_kind)
    for (const FoundServer& s : servers)
      if (s.kind == *advice.server_kind) return s.url;
  const FoundServer* best = nullptr;
  int best_score = -1;
  for (const FoundServer& s : servers) {
    // Counts kinds of model and not models: ten chat models without an embedding model score 1,
    // one of each scores 2.
    const int score = (count_models(s, true) > 0 ? 1 : 0) + (count_models(s, false) > 0 ? 1 : 0);
    if (score >= best_score) {  // a later one wins among equals
      best = &s;
      best_score = score;
    }
  }
  return best->url;
}

// The helper is asked only when it runs and the settings already use the built-in model, since
// otherwise its answer would be about another engine. In all other cases the processor is named.
std::string builtin_where(const SearchConfig& search) {
  if (search.meaning && search.meaning_engine == "builtin" && helper_is_running()) {
    const helper::Status status = helper::helper_status(running_helper_client(search));
    if (status.meaning_runs) return render(meaning_device_text(*status.meaning_runs));
  }
  return tr("meaning.on_cpu");
}

// Asks first, then downloads, then writes. A no or a failed download returns before any setting is
// touched.
void builtin_vectors_step(SetupStreams& io) {
  print_heading(io, tr("setup.step_embed"));
  print_line(io, tr("setup.builtin_hint"));
  if (!confirm_meaning_change(io, [](SearchConfig& s) { s.meaning_engine = "builtin"; })) return;
  if (!builtin_model_files_complete() && !ask_yes_no(io, tr("setup.download_builtin", {{"size", kBuiltinMeaningSize}})))
    return;
  // The files are checked again inside, so a complete set passes as a success without a download.
  const Status downloaded = with_progress_line([](DownloadProgress& progress) {
    return builtin_model_files_complete() ? Status() : download_builtin_meaning_model(progress);
  });
  if (!downloaded) {
    print_setup_error(io, render(downloaded.error()));
    return;
  }
  // Each call is a write of its own, so the engine goes in before the flag that turns search by
  // meaning on. The text flag is set as well, even after a no in the first step.
  set_search_text(io, "meaning_engine", "builtin");
  set_search_flag(io, "meaning");
  set_search_flag(io, "text");
  print_line(io, tr("setup.builtin_on"));
}

void server_vectors_step(SetupStreams& io, const std::optional<FoundServer>& server, const MachineAdvice& advice) {
  print_heading(io, tr("setup.step_embed"));
  // Reached after a skip or a typed address where no server was found. Nothing is written, and the
  // line shows what stays set.
  if (!server) {
    print_line(io, tr("setup.embed_unchanged", {{"state", meaning_state(load_search_config())}}));
    return;
  }
  // Takes the first embedding model with either name in it, so the server's order decides: with
  // "nomic-embed-text" before "bge-m3" the former is preferred.
  std::string preferred;
  for (const ServerModel& m : server->models)
    if (m.embeds && (m.name.find("bge-m3") != std::string::npos || m.name.find("nomic") != std::string::npos)) {
      preferred = m.name;
      break;
    }
  if (preferred.empty()) preferred = server->kind == ServerKind::Ollama ? "bge-m3" : advice.meaning_model;
  print_line(io, tr("setup.embed_hint", {{"model", preferred}}));
  std::vector<std::string> names;
  for (const ServerModel& m : server->models)
    if (m.embeds) names.push_back(m.name);
  // "bge-m3" also matches "bge-m3:latest". A preferred name taken from the server's own list
  // matches itself, so no pull is offered for it.
  auto begins = [&](const std::string& name) { return !preferred.empty() && name.starts_with(preferred); };
  if (!preferred.empty() && std::none_of(names.begin(), names.end(), begins) &&
      ask_yes_no(io, tr("setup.pull", {{"model", preferred}}))) {
    const Status pulled =
        with_progress_line([&](DownloadProgress& progress) { return pull_server_model(*server, preferred, progress); });
    if (pulled) names.push_back(preferred);
    else print_setup_error(io, render(pulled.error()));
  }
  const auto first = std::find_if(names.begin(), names.end(), begins);
  // Without a match the first name is the default. With no names at all choose_number gives none
  // and the step ends with the settings as they were.
  const std::size_t default_at = first == names.end() ? 0 : static_cast<std::size_t>(first - names.begin());
  const std::optional<std::size_t> chosen = choose_number(io, names, default_at);
  if (!chosen) return;
  const std::string& name = names[*chosen];
  // The edit must set the same three values that are written below, because the warning is worked
  // out from it.
  if (!confirm_meaning_change(io, [&](SearchConfig& s) {
        s.meaning_engine = server->api;
        s.meaning_url = server->url;
        s.meaning_model = name;
      }))
    return;
  // Engine, address and model go in before the flags, so search by meaning is not turned on while
  // it still names the former server.
  set_search_text(io, "meaning_engine", server->api);
  set_search_text(io, "meaning_url", server->url);
  set_search_text(io, "meaning_model", name);
  set_search_flag(io, "meaning");
  set_search_flag(io, "text");
}

}  // namespace

VectorsChoice run_vectors_steps(SetupStreams& io) {
  print_heading(io, tr("setup.step_server"));
  print_line(io, tr("setup.server_hint"));
  print_line(io, tr("setup.looking"));
  VectorsChoice out;
  std::optional<FoundServer> server;
  // The server the settings name now is looked at too, wherever it is.
  out.look.servers = discover_local_servers(configured_server_beside(load_search_config()));
  // Needs the servers found, so the look for them comes first.
  out.look.machine = detect_gpus(out.look.servers);
  // One rating for each server in the same order; whatever adds a server must add its rating too.
  for (const FoundServer& s : out.look.servers)
    out.look.ratings.push_back(rate_server(s, out.look.machine.gpu.has_value(), out.look.machine.npu));
  const MachineAdvice advice = machine_advice(out.look.machine, out.look.servers.size());
  // An alias, not a copy: a server added through it is part of the look that the Ask steps get.
  std::vector<FoundServer>& servers = out.look.servers;
  print_line(io, tr("setup.machine", {{"what", machine_text(out.look.machine)},
                                      {"ram", std::to_string(out.look.machine.ram_gb)}}));
  print_line(io, advice.why);
  if (advice.ollama) print_line(io, advice.ollama->text + advice.ollama->rest);
  else if (servers.empty()) print_line(io, tr("setup.none_found"));

  const std::optional<std::string> recommended = recommended_url(servers, advice);
  std::vector<std::string> labels;
  for (const FoundServer& s : servers) labels.push_back(server_found_line(recommended, s));
  // Splits the menu by position. With 2 servers, 0 and 1 are servers, 2 is the built-in model and
  // 3 asks for an address.
  const std::size_t builtin_at = labels.size();
  std::string builtin = tr("setup.builtin", {{"size", kBuiltinMeaningSize}, {"where", builtin_where(load_search_config())}});
  if (!advice.server_kind || servers.empty()) builtin += " [" + tr("setup.recommended") + "]";
  labels.push_back(std::move(builtin));
  labels.push_back(tr("setup.other"));
  // As soon as a server was found one of them is recommended, so the built-in model is the default
  // only when there is none.
  std::size_t default_at = builtin_at;
  for (std::size_t i = 0; i < servers.size(); ++i)
    if (recommended && servers[i].url == *recommended) default_at = i;

  const std::optional<std::size_t> chosen = choose_number(io, labels, default_at);
  // The look is still returned, since the Ask steps can use a server even when the vectors are
  // made without one.
  if (chosen && *chosen == builtin_at) {
    builtin_vectors_step(io);
    return out;
  }
  if (chosen && *chosen < builtin_at) {
    // A copy, so it does not depend on the list staying as it is.
    server = servers[*chosen];
  } else if (chosen) {
    print_line(io, tr("setup.other_hint"));
    std::fprintf(io.out, "%s ", tr("setup.tui_url").c_str());
    // The prompt has no line break, so it might stay in the buffer while the program waits for the
    // answer.
    std::fflush(io.out);
    const std::string url = read_answer(io);
    const SearchConfig search = load_search_config();
    const std::optional<FoundServer> found =
        probe_server_url(url, search.meaning_key_env.empty() ? std::nullopt : api_key_from_env(search.meaning_key_env));
    if (!found) {
      print_line(io, tr("setup.nobody", {{"url", url}}));
    } else {
      print_line(io, server_found_line(recommended, *found));
      print_line(io, tr("settings.meaning_remote", {{"host", found->url}}));
      // Added to the look together with its rating, so that the Ask steps can find this server.
      // The machine advice was made before and does not count it.
      servers.push_back(*found);
      out.look.ratings.push_back(rate_server(*found, out.look.machine.gpu.has_value(), out.look.machine.npu));
      server = *found;
    }
  }
  server_vectors_step(io, server, advice);
  return out;
}

}  // namespace quendral

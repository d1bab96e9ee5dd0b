/*
 * Finds the code models on the configured servers, estimates the graphics memory each needs, and
 * picks the largest that fits the card. code_model_rows does this in steps, and each case that
 * ends the search early returns with its own sentence and no best model. server_model_rows then
 * carries the verdict over to the choice groups by matching model names. Nothing is stored between
 * calls: results depend on the configuration and the look result passed in.
 */
#include "core/models/code_model_advice.h"

#include <algorithm>
#include <cmath>

#include "core/base/ascii_case.h"
#include "core/i18n/tr.h"
#include "core/models/model_advice.h"
#include "core/models/server_model_params.h"

namespace quendral {
namespace {

// An estimate in GB from billions of parameters: 30 gives 18.5 and 7 gives 4.7.
double needed_gb(double billions) { return billions * 0.6 + 0.5; }

std::string whole(double value) { return std::to_string(std::llround(value)); }

// The dot counts as part of a token so that "1.5b" stays whole; characters such as "-", ":" and
// "_" separate tokens. Capitals are not covered, so the text must be lowered first.
bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.';
}

// The size of a model as code_models reads it.
std::optional<double> model_billions(const ServerModel& model) {
  // The figure reported by the server goes before one read from the name.
  if (model.params_billions) return model.params_billions;
  return parse_model_params(model.name);
}

}  // namespace

bool is_code_model(std::string_view name) {
  const std::string lowered = ascii_lower(name);
  for (std::string_view word : {"coder", "codestral", "devstral", "codegemma", "codellama", "starcoder",
                                "granite-code", "codeqwen"})
    if (lowered.find(word) != std::string::npos) return true;
  return false;
}

std::optional<double> parse_model_params(std::string_view name) {
  const std::string lowered = ascii_lower(name);
  std::size_t at = 0;
  while (at < lowered.size()) {
    while (at < lowered.size() && !is_name_char(lowered[at])) ++at;
    std::size_t end = at;
    while (end < lowered.size() && is_name_char(lowered[end])) ++end;
    const std::string_view token(lowered.data() + at, end - at);
    // In "qwen2.5-coder:7b" the tokens "qwen2.5" and "coder" fail the test and "7b" passes. The
    // first token that passes decides, and later ones are not looked at.
    if (!token.empty() && token.back() == 'b' && token.front() >= '0' && token.front() <= '9')
      return parse_parameter_size(token);
    at = end;
  }
  return std::nullopt;
}

std::vector<std::pair<std::string, double>> code_models(const std::vector<std::pair<const FoundServer*, bool>>& servers) {
  std::vector<std::pair<std::string, double>> out;
  for (const auto& [server, sure] : servers)
    for (const ServerModel& model : server->models) {
      if (!model.chats || !is_code_model(model.name)) continue;
      // A model of unknown size is left out, since its memory need could not be compared with the
      // card.
      if (auto billions = model_billions(model)) out.emplace_back(model.name, *billions);
    }
  return out;
}

CodeAdvice code_model_rows(const SearchConfig& search, const LookResult* look) {
  CodeAdvice advice;
  // No look result means the search is still under way. A card whose memory is unknown is treated
  // like no card, because there is nothing to measure the models against.
  if (!look) {
    advice.text = tr("common.loading");
    return advice;
  }
  if (!look->machine.gpu || !look->machine.gpu->vram_gb) {
    advice.text = tr("setup.code_no_card");
    return advice;
  }
  const double room = static_cast<double>(*look->machine.gpu->vram_gb);
  const std::string gpu = look->machine.gpu->name;
  const auto servers = servers_for_config(search, *look);
  const auto models = code_models(servers);
  // The best model comes from these same servers, so the search finds it and the last return only
  // completes the function.
  const auto kind_of_model = [&](const std::string& name) -> std::string {
    for (const auto& [server, sure] : servers)
      for (const ServerModel& model : server->models)
        if (model.name == name) return std::string(server_kind_name(server->kind));
    return "Ollama";
  };
  if (models.empty()) {
    advice.text = tr("setup.code_none",
                     {{"server", servers.empty() ? std::string("Ollama") : std::string(server_kind_name(servers.front().first->kind))}});
    return advice;
  }
  const std::pair<std::string, double>* best = nullptr;
  for (const auto& model : models) {
    if (needed_gb(model.second) > room) {
      advice.too_large.push_back(model.first);
      continue;
    }
    // With equal sizes the later model wins. `best` points into `models`, which must therefore
    // stay unchanged from here on.
    if (!best || model.second >= best->second) best = &model;
  }
  if (!best) {
    // With nothing that fits, the first code model in server order serves as the example in the
    // sentence.
    advice.text = tr("setup.code_too_large", {{"model", models.front().first},
                                              {"gb", whole(needed_gb(models.front().second))},
                                              {"gpu", gpu},
                                              {"room", whole(room)}});
    return advice;
  }
  advice.best = best->first;
  // The size of the Ask model stays unknown when no server lists it or its size cannot be told;
  // the sentence then speaks only of fitting.
  std::optional<double> ask_billions;
  for (const auto& [server, sure] : servers) {
    const auto it = std::find_if(server->models.begin(), server->models.end(),
                                 [&](const ServerModel& m) { return m.name == search.ask_model; });
    if (it == server->models.end()) continue;
    ask_billions = model_billions(*it);
    break;
  }
  // Both models must fit at once, or the server has to swap them. On a 24 GB card a 30-billion
  // code model (18.5) and an 8-billion Ask model (5.3) need 23.8 and fit; with a 14-billion one
  // (8.9) the sum is 27.4 and they swap.
  const bool swaps = ask_billions && needed_gb(best->second) + needed_gb(*ask_billions) > room;
  advice.text = tr(swaps ? "setup.code_swaps" : "setup.code_fits",
                   {{"model", best->first}, {"server", kind_of_model(best->first)}, {"gb", whole(needed_gb(best->second))},
                    {"gpu", gpu}, {"room", whole(room)}, {"ask", search.ask_model}});
  return advice;
}

std::vector<ModelGroup> server_model_rows(const SearchConfig& search, const LookResult* look, ChatSpeed speed) {
  const CodeAdvice advice = code_model_rows(search, look);
  std::vector<ModelGroup> groups = model_server_summary(search, look, speed);
  for (ModelGroup& group : groups) {
    std::erase_if(group.choices, [](const ModelChoice& c) { return !c.downloaded; });
    for (ModelChoice& choice : group.choices) {
      // `slow` is only ever raised here, keeping what the summary had set, while `recommended` is
      // overwritten for every choice, so at most the code advice's model carries it.
      if (std::find(advice.too_large.begin(), advice.too_large.end(), choice.value) != advice.too_large.end())
        choice.slow = true;
      choice.recommended = advice.best && *advice.best == choice.value;
    }
  }
  return groups;
}

}  // namespace quendral

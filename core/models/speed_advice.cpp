/*
 * Judges up to three configured models against what is known of the machine, its servers and an
 * optional speed estimate, and words a suggestion for each that could do better. Each helper
 * returns nothing when its subject needs no advice, and model_speed_advice gathers the results in
 * a fixed order. A missing speed is not taken as fast: Ask can still be pointed to a server, and a
 * separate builtin model for code counts as slow. Changes are only described as pairs of key and
 * value; nothing is written here.
 */
#include "core/models/speed_advice.h"

#include <algorithm>
#include <cmath>

#include "core/i18n/tr.h"
#include "core/models/builtin_models.h"
#include "core/models/code_model_advice.h"
#include "core/models/model_advice.h"
#include "core/models/model_deletion.h"

namespace quendral {
namespace {

// A first word expected after exactly this long already counts as slow; only values below it pass
// as quick.
constexpr double kSlowSeconds = 10.0;

// Clamped to 1 before rounding, so 0.3 is shown as "1" and 12.6 as "13".
std::string advice_seconds_text(double seconds) { return std::to_string(std::llround(std::max(seconds, 1.0))); }

std::string gpu_name(const GpuInfo& machine) { return machine.gpu ? machine.gpu->name : "NPU"; }

bool smaller_model_on_disk(const BuiltinModel& model) {
  const auto folder = models_dir(model);
  return folder && model_files_complete(*folder, model.files);
}

// Only a builtin model is judged. A server with a fitting chat model is offered first, whatever
// the estimate says, even when there is none. The estimate matters only if no server fits.
std::optional<ModelSpeedAdvice> ask_advice(const SearchConfig& search, const LookResult& look, ChatSpeed speed) {
  const BuiltinModel* model = builtin_model(search.ask_model);
  if (!model) return std::nullopt;
  const std::string name(model->display_name);
  const std::optional<double> est = speed ? std::optional(first_word_seconds(*model, *speed)) : std::nullopt;
  const std::string first = est ? tr("ask.poor_cpu", {{"model", name}, {"seconds", advice_seconds_text(*est)}})
                                : tr("ask.poor_cpu_unknown", {{"model", name}});
  ModelSpeedAdvice advice;
  advice.short_text = tr("find.ask_slow", {{"model", name}});
  advice.about_ask = true;
  const std::string wanted = machine_advice(look.machine, look.servers.size()).chat_model;
  // The first server with a fitting model wins, so the order of this list decides. `sure` changes
  // only the wording.
  for (const auto& [server, sure] : servers_for_config(search, look)) {
    const auto m = pick_server_model(server->models, ModelKind::chat, wanted);
    if (!m) continue;
    advice.text = first + " " +
                  tr(sure ? "ask.poor_server_sure" : "ask.poor_server_maybe",
                     {{"model", *m}, {"server", std::string(server_kind_name(server->kind))}, {"gpu", gpu_name(look.machine)}});
    advice.button = tr("settings.use_model", {{"model", *m}});
    advice.changes = {{"ask_model", *m}};
    return advice;
  }
  // Past this line `speed` holds a value, because `est` is set only from it; the later *speed
  // relies on that.
  if (!est || *est < kSlowSeconds) return std::nullopt;
  // Kept in a local because `smaller` holds pointers to its elements.
  const auto models = builtin_models();
  std::vector<const BuiltinModel*> smaller;
  for (const BuiltinModel& other : models)
    if (other.ram_gb < model->ram_gb) smaller.push_back(&other);
  // Largest RAM need first, so the first quick one is also the largest quick one: if models of 8,
  // 4 and 2 GB need 14, 6 and 3 seconds, the 4 GB one is offered.
  std::sort(smaller.begin(), smaller.end(), [](const BuiltinModel* a, const BuiltinModel* b) { return a->ram_gb > b->ram_gb; });
  for (const BuiltinModel* other : smaller) {
    const double seconds = first_word_seconds(*other, *speed);
    if (seconds >= kSlowSeconds) continue;
    const std::string other_name(other->display_name);
    advice.text = first + " " + tr("ask.poor_smaller", {{"model", other_name}, {"seconds", advice_seconds_text(seconds)}});
    // Without complete files on disk the advice stays a sentence: no button and no changes.
    if (smaller_model_on_disk(*other)) {
      advice.button = tr("settings.use_model", {{"model", other_name}});
      advice.changes = {{"ask_model", "builtin:" + std::string(other->id)}};
    }
    return advice;
  }
  advice.text = first + " " + tr("ask.poor_none");
  return advice;
}

// An unset code model can only earn a tip, and one equal to Ask's model is left to ask_advice.
// Only a separate model can be reported as slow or too large.
std::optional<ModelSpeedAdvice> code_advice(const SearchConfig& search, const LookResult& look, ChatSpeed speed) {
  if (search.ask_code_model.empty()) {
    if (search.ask_model.empty()) return std::nullopt;
    const CodeAdvice code = code_model_rows(search, &look);
    if (!code.best) return std::nullopt;
    ModelSpeedAdvice advice;
    advice.text = advice.short_text = tr("setup.code_tip", {{"model", *code.best}});
    advice.button = tr("settings.use_model", {{"model", *code.best}});
    advice.changes = {{"ask_code_model", *code.best}};
    advice.about_ask = true;
    advice.tip = true;
    return advice;
  }
  if (search.ask_code_model == search.ask_model) return std::nullopt;
  const CodeAdvice code = code_model_rows(search, &look);
  const BuiltinModel* builtin = builtin_model(search.ask_code_model);
  // The order of the tests guards both dereferences. A model that is not builtin is never slow
  // here and can only be too large.
  const bool slow = builtin && (!speed || first_word_seconds(*builtin, *speed) >= kSlowSeconds);
  const bool too_large =
      std::find(code.too_large.begin(), code.too_large.end(), search.ask_code_model) != code.too_large.end();
  if (!too_large && !slow) return std::nullopt;
  ModelSpeedAdvice advice;
  // When both faults apply, slowness supplies the sentence.
  advice.text = slow ? tr("setup.code_poor_cpu", {message_arg("model", builtin_model_row(search.ask_code_model))})
                     : code.text;
  advice.short_text = advice.text;
  advice.button = tr("settings.code_use_same");
  // Once applied, the empty value leads the next call into the first branch, where a tip may
  // follow.
  advice.changes = {{"ask_code_model", ""}};
  advice.about_ask = true;
  return advice;
}

std::optional<ModelSpeedAdvice> meaning_advice(const SearchConfig& search, const LookResult& look) {
  if (!search.meaning || search.meaning_engine != "builtin") return std::nullopt;
  const std::string address = search.meaning_url.empty() ? configured_server_url(SearchConfig{}) : search.meaning_url;
  auto pairs = usable_servers(look);
  // When Ask uses a model that is not builtin, only servers at the address for search by meaning
  // remain. If none match, there is no advice.
  if (!search.ask_model.empty() && !builtin_model(search.ask_model) && !pairs.empty())
    std::erase_if(pairs, [&](const auto& pair) { return !same_server(pair.first->url, address); });
  for (const auto& [server, sure] : pairs) {
    const auto m = pick_server_model(server->models, ModelKind::embedding, "");
    if (!m) continue;
    ModelSpeedAdvice advice;
    advice.text = tr("meaning.poor_cpu") + " " +
                  tr(sure ? "meaning.poor_server_sure" : "meaning.poor_server_maybe",
                     {{"model", *m}, {"server", std::string(server_kind_name(server->kind))}, {"gpu", gpu_name(look.machine)}});
    advice.short_text = advice.text;
    advice.button = tr("settings.use_model", {{"model", *m}});
    // The three keys must change together, since the model name is taken from the list of this
    // very server.
    advice.changes = {{"meaning_engine", server->api}, {"meaning_model", *m}, {"meaning_url", server->url}};
    return advice;
  }
  return std::nullopt;
}

}  // namespace

std::vector<ModelSpeedAdvice> model_speed_advice(const SearchConfig& search, const LookResult& look, ChatSpeed speed) {
  std::vector<ModelSpeedAdvice> out;
  if (auto a = ask_advice(search, look, speed)) out.push_back(std::move(*a));
  if (auto c = code_advice(search, look, speed)) out.push_back(std::move(*c));
  if (auto m = meaning_advice(search, look)) out.push_back(std::move(*m));
  return out;
}

}  // namespace quendral

/*
 * Turns the search settings, the last look at the model servers and a measured processor speed
 * into two groups of choices. The configured address is matched against the servers found, and the
 * match decides the first group's title, its chat models and whether the server counts as fast.
 * That verdict is passed on to the built-in choices, which it marks as slow. While the look is
 * null the server group carries only a loading note, but the built-in group is filled as usual.
 */
#include "core/models/ask_model_choices.h"

#include <algorithm>
#include <cmath>

#include "core/config/server_address.h"
#include "core/i18n/size_text.h"
#include "core/models/builtin_models.h"
#include "core/models/gpus.h"
#include "core/models/model_advice.h"

namespace quendral {
namespace {


// Whole seconds, never below one: 0.3 gives "1" and 2.5 gives "3".
std::string choice_seconds_text(double seconds) { return std::to_string(std::llround(std::max(seconds, 1.0))); }

bool choice_files_on_disk(const BuiltinModel& model) {
  const auto folder = models_dir(model);
  return folder && model_files_complete(*folder, model.files);
}

}  // namespace

// Millions of parameters times nanoseconds come out as milliseconds, hence the division by 1000.
// With 500 and 100 million parameters at 0.01 ns, 1024 * 1.9 * 500 + 2.2 * 600 = 974120, or about
// 9.7 seconds.
double first_word_seconds(const BuiltinModel& model, double speed) {
  const double a = model.core_params_millions;
  const double b = model.embedding_params_millions;
  return speed * (1024 * 1.9 * a + 2.2 * (a + b)) / 1000;
}

std::vector<ModelChoice> builtin_model_choices(std::uint64_t memory_gib, bool server_fast,
                                               const std::string& recommended, ChatSpeed speed) {
  const std::uint64_t memory = std::max<std::uint64_t>(memory_gib, 8);
  std::vector<ModelChoice> choices;
  for (const BuiltinModel& model : builtin_models()) {
    if (model.ram_gb > memory) continue;
    ModelChoice choice;
    std::uint64_t bytes = 0;
    for (const ModelFile& file : model.files) bytes += file.size;
    choice.label = {Message::as_is(std::string(model.display_name)), Message::as_is(format_size_with_units(bytes))};
    std::optional<double> seconds;
    if (speed) seconds = first_word_seconds(model, *speed);
    if (seconds) choice.label.push_back(Message("settings.ask_first_word", {{"seconds", choice_seconds_text(*seconds)}}));
    choice.downloaded = choice_files_on_disk(model);
    if (!choice.downloaded) choice.label.push_back(Message("settings.ask_downloads_first"));
    choice.value = "builtin:" + std::string(model.id);
    choice.recommended = choice.value == recommended;
    // The limit applies to the unrounded time: 9.7 seconds is shown as "10" yet is not slow. With
    // no measured speed, only a fast server makes a choice slow.
    choice.slow = server_fast || (seconds && *seconds >= 10.0);
    choices.push_back(std::move(choice));
  }
  return choices;
}

std::vector<ModelGroup> model_server_summary(const SearchConfig& search, const LookResult* look, ChatSpeed speed) {
  const std::string address = configured_server_url(search);
  const std::string host(strip_url_scheme(address));
  const std::string recommended = machine_model_advice(search, look);
  const FoundServer* match = nullptr;
  std::uint8_t rating = kRatedUnknown;
  // The first server with the same address wins. A match implies that `look` is not null, which
  // the code below relies on.
  if (look)
    for (std::size_t i = 0; i < look->servers.size() && !match; ++i)
      if (same_server(look->servers[i].url, address)) {
        match = &look->servers[i];
        rating = i < look->ratings.size() ? look->ratings[i] : kRatedUnknown;
      }
  const std::string server = match ? std::string(server_kind_name(match->kind))
                                   : search.meaning_engine == "openai" ? "OpenAI API" : "Ollama";
  ModelGroup group;
  group.server_group = true;
  group.loading = look == nullptr;
  group.title = {Message("settings.ask_group_server", {{"server", server}, {"host", host}})};
  bool on_card = false;
  if (match) {
    const bool hardware = look->machine.gpu || look->machine.npu;
    // An unknown rating falls back on whether the machine has a GPU or NPU at all.
    on_card = rating == kRatedGpu || (rating == kRatedUnknown && hardware);
    if (is_local_server(address)) {
      const std::string gpu = look->machine.gpu ? look->machine.gpu->name : "NPU";
      group.title.push_back(on_card ? Message("settings.ask_on_card", {{"gpu", gpu}}) : Message("meaning.on_cpu"));
    }
    for (const ServerModel& model : match->models)
      if (model.chats)
        group.choices.push_back({model.name, {Message::as_is(model.name)}, true, model.name == recommended, false});
  }
  if (!look)
    group.note = Message("common.loading");
  else if (!match)
    group.note = Message("settings.ask_no_server", {{"server", server}, {"host", host}});
  else if (group.choices.empty())
    group.note = Message("settings.ask_no_chat_model", {{"server", server}});
  // A server without chat models offers no alternative, so it does not make the built-in ones
  // slow.
  const bool server_fast = match && on_card && !group.choices.empty();

  ModelGroup builtin;
  builtin.title = {Message("settings.ask_group_builtin"), Message("meaning.on_cpu")};
  builtin.choices = builtin_model_choices(machine_memory_gib(), server_fast, recommended, speed);
  return {std::move(group), std::move(builtin)};
}

}  // namespace quendral

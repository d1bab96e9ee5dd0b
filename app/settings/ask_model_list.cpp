#include "app/settings/ask_model_list.h"

#include <memory>
#include <string>

#include "app/settings/setting_choices.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"
#include "core/meaning/servers/server_look.h"
#include "core/models/chat_speed.h"
#include "core/models/code_model_advice.h"

namespace quendral {
namespace {

std::string joined(const std::vector<Message>& pieces) {
  std::string out;
  for (const Message& piece : pieces) {
    if (!out.empty()) out += " · ";
    out += render(piece);
  }
  return out;
}

// Whether the groups of the look can hold `value`: the built-in models'
// values, the names of the servers' models and the list's own entries.
bool groups_may_hold(const std::string& value, const LookResult* look) {
  if (value.starts_with("builtin:") || value.starts_with('\x01')) return true;
  if (look)
    for (const FoundServer& server : look->servers)
      for (const ServerModel& model : server.models)
        if (model.name == value) return true;
  return false;
}

}  // namespace

std::vector<Choice> server_model_choices(const std::vector<ModelGroup>& groups, bool looked) {
  std::vector<Choice> out;
  for (const ModelGroup& group : groups) {
    std::string title = joined(group.title);
    if (group.note && !looked) title += " (" + render(*group.note) + ")";
    out.push_back({std::string(kHeadChoice), std::move(title)});
    if (group.note && looked)
      out.push_back({std::string(kSetupChoice), render(*group.note) + ": " + tr("settings.ask_set_up_server")});
    for (const ModelChoice& choice : group.choices) {
      std::string label = joined(choice.label);
      if (choice.recommended) label += " [" + tr("setup.recommended") + "]";
      if (choice.slow) label += " [" + tr("settings.ask_slow_here") + "]";
      out.push_back({choice.value, std::move(label)});
    }
  }
  return out;
}

std::vector<Choice> ask_model_choices(const SearchConfig& search) {
  // Read as it stands: the lists are made while drawing too, and the keys
  // of the screen are what start a fresh look.
  const std::shared_ptr<const LookResult> look = kept_model_server_look();
  std::vector<Choice> out =
      server_model_choices(model_server_summary(search, look.get(), chat_speed_if_measured()), look != nullptr);
  out.push_back({std::string(kOtherChoice), tr("settings.ask_other")});
  out.push_back({std::string(), tr("settings.ask_off")});
  return out;
}

std::vector<Choice> ask_code_model_choices(const SearchConfig& search) {
  const std::shared_ptr<const LookResult> look = kept_model_server_look();
  std::vector<Choice> out;
  out.push_back({std::string(kHeadChoice), look ? code_model_rows(search, look.get()).text : tr("common.loading")});
  out.push_back({std::string(), tr("settings.code_same")});
  for (Choice& choice :
       server_model_choices(server_model_rows(search, look.get(), chat_speed_if_measured()), look != nullptr))
    out.push_back(std::move(choice));
  out.push_back({std::string(kOtherChoice), tr("settings.ask_other")});
  return out;
}

std::optional<std::string> ask_model_label(const SearchConfig& search, const std::string& value) {
  if (groups_may_hold(value, kept_model_server_look().get())) return choice_label(ask_model_choices(search), value);
  // After the groups come "Another model…", whose value no setting holds, and "Off".
  if (value.empty()) return tr("settings.ask_off");
  return std::nullopt;
}

std::optional<std::string> ask_code_model_label(const SearchConfig& search, const std::string& value) {
  // "Same as Ask" comes before the groups, under the heading only.
  if (value.empty()) return tr("settings.code_same");
  if (groups_may_hold(value, kept_model_server_look().get())) return choice_label(ask_code_model_choices(search), value);
  return std::nullopt;
}

}  // namespace quendral

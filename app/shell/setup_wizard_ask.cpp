// Steps 4 and 5 of the search set-up: the chat model that answers Ask (a
// model of the server search by meaning is set to use, a built-in model,
// or none) and what runs it.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "app/shell/running_helper.h"
#include "app/shell/setup_wizard_steps.h"
#include "core/config/config_loader.h"
#include "core/config/search_config.h"
#include "core/helper/ask_exchange.h"
#include "core/helper/builtin_chat_files.h"
#include "core/i18n/render.h"
#include "core/i18n/size_text.h"
#include "core/i18n/tr.h"
#include "core/meaning/ask_test_question.h"
#include "core/meaning/meaning_engine.h"
#include "core/meaning/servers/server_placement.h"
#include "core/models/ask_model_choices.h"
#include "core/models/builtin_models.h"
#include "core/models/model_deletion.h"
#include "core/models/chat_speed.h"
#include "core/models/model_advice.h"
#include "core/models/speed_advice.h"

namespace quendral {
namespace {

// A label gets at most one mark and slow wins: a recommended model that is slow here shows only
// the slow mark.
std::string append_choice_mark(const std::string& recommended, const std::string& value, std::string label, bool slow) {
  if (slow) return label + " [" + tr("settings.ask_slow_here") + "]";
  if (value == recommended) return label + " [" + tr("setup.recommended") + "]";
  return label;
}

// The menu of step 4: server labels first, then the built-in rows, then
// "Skip Ask for now".
struct AskMenu {
  // One flat list whose positions are mapped back by counting. With 2 server names and 3 built-in
  // rows, 0 and 1 are server models, 2 to 4 built-in ones and 5 is the skip entry.
  std::vector<std::string> labels;
  std::vector<std::string> server_names;
  // Pointers to the rows of builtin_models(), which must outlive the menu.
  std::vector<const BuiltinModel*> builtins;
};

// Turns a stored ask_model value into a position among the labels. Server models are stored by
// their bare name, built-in ones as "builtin:" and the id; with 2 server names the second built-in
// row gives 3.
std::optional<std::size_t> find_ask_choice(const AskMenu& menu, const std::string& value) {
  for (std::size_t i = 0; i < menu.server_names.size(); ++i)
    if (menu.server_names[i] == value) return i;
  for (std::size_t i = 0; i < menu.builtins.size(); ++i)
    if ("builtin:" + std::string(menu.builtins[i]->id) == value) return menu.server_names.size() + i;
  return std::nullopt;
}

// The server of the look that Ask reaches with these settings: at the
// address Ask uses, and an Ollama unless Ask speaks the OpenAI API; none
// when the look did not find it.
const FoundServer* ask_server(const SearchConfig& search, const LookResult& look) {
  const ModelServer asked = model_server_from_config(search);
  if (asked.url.empty()) return nullptr;
  // The result points into look.servers, so that list must not change while it is in use.
  for (const FoundServer& found : look.servers)
    if (same_server(found.url, asked.url) && (asked.openai || found.kind == ServerKind::Ollama)) return &found;
  return nullptr;
}

// Adds up every file of the model, also those that are already on the disk.
std::string size_of(const BuiltinModel& model) {
  std::uint64_t bytes = 0;
  for (const ModelFile& file : model.files) bytes += file.size;
  return format_size_with_units(bytes);
}

}  // namespace

void run_ask_steps(SetupStreams& io, const VectorsChoice& vectors) {
  print_heading(io, tr("setup.step_ask"));
  print_line(io, tr("setup.ask_builtin_hint"));
  const LookResult& look = vectors.look;
  const SearchConfig search = load_search_config();
  // Ask answers from the server search by meaning is set to use, as steps 2
  // and 3 left the settings.
  const FoundServer* server = ask_server(search, look);
  // The same two kinds that pull_server_model takes; a change there belongs here too.
  const bool can_pull = server && (server->kind == ServerKind::Ollama || server->kind == ServerKind::Lemonade);
  const std::string recommended = machine_model_advice(search, &look);
  const bool usable = !servers_for_config(search, look).empty();

  AskMenu menu;
  // Kept apart until the server labels are in, because the positions in the menu count those
  // first.
  std::vector<std::string> builtin_labels;
  // Counts as 8 GB at the least, also when the look reports 0.
  const std::uint64_t memory = std::max<std::uint64_t>(look.machine.ram_gb, 8);
  const std::optional<double> speed = chat_speed_estimate();
  for (const BuiltinModel& model : builtin_models()) {
    // The first row stays whatever memory it asks for, so the menu has a built-in model even on a
    // small machine.
    if (!menu.builtins.empty() && memory < model.ram_gb) continue;
    std::string label = tr("setup.ask_builtin", {{"model", std::string(model.display_name)},
                                                 {"size", size_of(model)},
                                                 {"where", tr("meaning.on_cpu")}});
    std::optional<double> first, rate;
    if (speed) {
      // Both values are set together, so a filled `first` below means `rate` is filled too. For
      // the rate, 900 + 100 million parameters at a speed value of 0.02 give 1000 / 44, about
      // 22.7.
      first = first_word_seconds(model, *speed);
      // Each token after the first costs the multiply-adds of one pass.
      rate = 1000 / (2.2 * (model.core_params_millions + model.embedding_params_millions) * *speed);
    }
    // With a usable server every built-in row counts as slow, whatever was measured. Without one
    // the limit is 10 seconds to the first word: 9.9 is not marked, 10.0 is.
    const bool slow = usable || (first && *first >= 10.0);
    label = append_choice_mark(recommended, "builtin:" + std::string(model.id), std::move(label), slow);
    // The line break and the indent put the estimate below the label within the same menu entry.
    if (first) label += "\n      " + render(builtin_ask_estimate_text(*rate, *first));
    menu.builtins.push_back(&model);
    builtin_labels.push_back(std::move(label));
  }

  std::string wanted;
  if (server) {
    const MachineAdvice advice = machine_advice(look.machine, look.servers.size());
    // Stays empty for a server that takes no pulls from here. No pull is offered then, and the
    // hint names a fixed model instead.
    if (can_pull) wanted = advice.chat_model;
    print_line(io, tr("setup.ask_hint", {{"model", wanted.empty() ? std::string("qwen3:8b") : wanted}}));
    for (const ServerModel& m : server->models)
      if (m.chats) menu.server_names.push_back(m.name);
    // A prefix is enough, so "qwen3:8b" also finds "qwen3:8b-q4_K_M". Every name begins with the
    // empty text, which is why `wanted` is tested for being empty wherever this match counts.
    auto begins = [&](const std::string& name) { return name.starts_with(wanted); };
    if (!wanted.empty() && std::none_of(menu.server_names.begin(), menu.server_names.end(), begins) &&
        ask_yes_no(io, tr("setup.pull", {{"model", wanted}}))) {
      const Status pulled =
          with_progress_line([&](DownloadProgress& progress) { return pull_server_model(*server, wanted, progress); });
      // The look was taken before the pull, so the new name has to be added by hand. After a no or
      // a failure the menu is shown without it.
      if (pulled) menu.server_names.push_back(wanted);
      else print_setup_error(io, render(pulled.error()));
    }
    // Joins the title pieces of the first server group with middle dots; the result stands in
    // brackets behind each server model.
    std::string title;
    for (const ModelGroup& group : model_server_summary(search, &look, speed))
      if (group.server_group) {
        for (const Message& piece : group.title) title += (title.empty() ? "" : " \xC2\xB7 ") + render(piece);
        break;
      }
    for (const std::string& name : menu.server_names)
      menu.labels.push_back(
          append_choice_mark(recommended, name, title.empty() ? name : name + " (" + title + ")", false));
  }
  for (std::string& label : builtin_labels) menu.labels.push_back(std::move(label));
  // Must stay the last label, since the choice is recognised by its position at the end.
  menu.labels.push_back(tr("setup.ask_off"));

  // The default is tried in order: the model set now, unless the speed advice is about Ask; the
  // recommended one; the first server model that begins with `wanted`; the first server model; and
  // at last the first label.
  std::optional<std::size_t> default_at;
  const auto advice_items = model_speed_advice(search, look, speed);
  const bool ask_advised = std::any_of(advice_items.begin(), advice_items.end(), [](const auto& a) { return a.about_ask; });
  if (!ask_advised) default_at = find_ask_choice(menu, search.ask_model);
  if (!default_at) default_at = find_ask_choice(menu, recommended);
  if (!default_at && !menu.server_names.empty()) {
    default_at = 0;
    for (std::size_t i = 0; i < menu.server_names.size(); ++i)
      if (!wanted.empty() && menu.server_names[i].starts_with(wanted)) {
        default_at = i;
        break;
      }
  }
  const std::optional<std::size_t> chosen = choose_number(io, menu.labels, default_at.value_or(0));

  std::string value;
  // Skipping the question keeps the ask_model that is set. The last entry of the menu is
  // different: it writes the empty text, which the summary shows as off.
  if (!chosen) {
  } else if (*chosen + 1 == menu.labels.size()) {
    set_search_text(io, "ask_model", "");
  } else if (*chosen < menu.server_names.size()) {
    value = menu.server_names[*chosen];
  } else {
    const BuiltinModel& model = *menu.builtins[*chosen - menu.server_names.size()];
    // The value is filled only once the files are complete, so a refused or failed download leaves
    // the setting as it was.
    bool present = builtin_chat_model_files_complete(model);
    if (!present && ask_yes_no(io, tr("setup.download_chat", {{"model", std::string(model.display_name)},
                                                              {"size", size_of(model)}}))) {
      const Status downloaded =
          with_progress_line([&](DownloadProgress& progress) { return download_builtin_chat_model(model, progress); });
      if (downloaded) present = true;
      else print_setup_error(io, render(downloaded.error()));
    }
    if (present) value = "builtin:" + std::string(model.id);
  }
  bool tested = false;
  if (!value.empty()) {
    // Written before the test, because the configuration loaded for the test question must already
    // name this model. A failed test is printed and the choice stays.
    set_search_text(io, "ask_model", value);
    print_line(io, tr("dialogs.ask_waiting", {{"model", render(builtin_model_row(value))}}));
    // A built-in model answers in the running helper, which then holds it
    // for Ask; with no helper running, in this process.
    const SearchConfig chosen = load_search_config();
    const helper::SharedHelperClient client = running_helper_client(chosen);
    const auto first_word = ask_test_question(
        chosen, [&](const std::string& question, const std::vector<AskSource>& sources, const AskPiece& piece) {
          return helper::helper_request(chosen, *client, {}, question, sources, piece);
        });
    if (first_word) {
      char seconds[32];
      // The conversion to double keeps the fraction of a second: 1530 ms is printed as "1.5".
      std::snprintf(seconds, sizeof seconds, "%.1f", std::chrono::duration<double>(*first_word).count());
      print_line(io, tr("setup.try_done", {{"seconds", seconds}}));
      tested = true;
    } else {
      print_setup_error(io, render(first_word.error()));
    }
  }

  print_heading(io, tr("setup.step_speed"));
  // Loaded again because the choice above may have changed ask_model; after a skip this tells
  // about the model that was set before.
  const SearchConfig now = load_search_config();
  if (builtin_model(now.ask_model) != nullptr) {
    print_line(io, tr("setup.speed_builtin", {{"where", tr("meaning.on_cpu")}}));
  } else if (look.machine.gpu || look.machine.npu) {
    // Where the server runs the model is told once a test question has made
    // it load the model.
    if (tested && server) {
      const std::optional<Message> advice = server_cpu_advice(*server, look.machine, now.ask_model);
      print_line(io, advice ? render(*advice) : tr("setup.speed_ok"));
    } else {
      print_line(io, tr("setup.speed_hint"));
    }
  } else {
    print_line(io, tr("setup.speed_no_gpu"));
  }
}

}  // namespace quendral

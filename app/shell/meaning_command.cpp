/*
 * Carries out the command-line forms that set up search by meaning and the ask model.
 * `meaning_command` hands a form to `run_form`, or shows the state when there is none, and turns
 * the outcome into an exit status: 0 for an empty one, 1 with the words on standard error. The
 * forms that choose a server ask the user first, then query the server, then write the settings,
 * and restart the helper last, so a failure on the way skips the later steps. The state and the
 * benchmark go to standard output, questions and failures to standard error.
 */
#include "app/shell/meaning_command.h"

#include <array>
#include <cstdio>
#include <functional>
#include <thread>
#include <variant>

#include "app/shell/download_progress.h"
#include "app/shell/running_helper.h"
#include "app/shell/yes_answer.h"
#include "core/config/config_edit.h"
#include "core/config/config_loader.h"
#include "core/helper/builtin_chat_files.h"
#include "core/helper/helper_client.h"
#include "core/helper/helper_requests.h"
#include "core/helper/meaning_benchmark.h"
#include "core/helper/meaning_device_text.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"
#include "core/meaning/ask_model_check.h"
#include "core/meaning/builtin_meaning_files.h"
#include "core/meaning/meaning_engine.h"
#include "core/meaning/model_pull.h"
#include "core/meaning/servers/server_model_lists.h"
#include "core/models/model_download.h"
#include "core/platform/program_folders.h"

namespace quendral {

namespace {

// Ends a form: what failed, or nothing.
using Outcome = std::optional<std::string>;

void print_out(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void print_err(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

// The running helper's status; an empty one when none answers. No helper
// is started, and no name index is built here meanwhile.
helper::Status running_helper_status(const SearchConfig& search) {
  auto client = running_helper_client(search);
  auto reply = helper::with_helper_connection(*client, helper::Request{helper::Request::Status{}});
  // A reply that holds something other than a Status is treated like no reply, so callers need no
  // error path of their own.
  if (reply && std::holds_alternative<helper::Status>(reply->value)) return std::get<helper::Status>(reply->value);
  return helper::Status{};
}

void restart_search_helper() { helper::restart_running_helper(load_search_config()); }

// An empty Outcome means success and one with text is true in a condition, so `if (Outcome failed
// = ...) return failed;` passes the first failure straight up to `meaning_command`.
Outcome set_search_key(const std::string& key, const ConfigValue& value) {
  if (auto edited = edit_config_file({"search", key}, value); !edited) return render(edited.error());
  return std::nullopt;
}

Outcome set_search_text(const std::string& key, std::string_view value) {
  return set_search_key(key, ConfigValue::text(value));
}

Outcome set_meaning(bool on) { return set_search_key("meaning", ConfigValue::boolean(on)); }

// Runs `download` on this thread while another prints its progress.
Outcome download_with_progress(const std::function<Status(DownloadProgress&)>& download) {
  DownloadProgress progress;
  // The printer reads `progress` by reference, so it must be joined before this function returns.
  std::thread printer([&] { report_progress_until_complete(progress); });
  const Status done = download(progress);
  // The download has returned by now, so this is meant for the printer alone: `join` waits until
  // its loop ends, also after a download that failed halfway.
  progress.cancel = true;
  printer.join();
  if (!done) return render(done.error());
  return std::nullopt;
}

enum class Answer { go_on, declined };

// Asks before a change that makes search by meaning read every file again.
Answer confirm_meaning_change(const std::function<void(SearchConfig&)>& change) {
  // The change is tried on a copy and nothing is written here. The caller's edits must match the
  // settings it writes later, or the question would be about a different change. When there is
  // nothing to warn of, the user is not asked.
  const SearchConfig current = load_search_config();
  SearchConfig changed = current;
  change(changed);
  const helper::Status status = running_helper_status(current);
  const auto warning = meaning_change_text(current, changed, status.meaning_done, status.meaning_passages);
  if (!warning) return Answer::go_on;
  print_err(render(*warning) + " " + tr("tui.meaning_change_ask") + " ");
  return answered_yes(stdin, "yY") ? Answer::go_on : Answer::declined;
}

Outcome turn_on() {
  auto config = load_config();
  // Downloads only for the built-in engine and only when files are missing. It comes before the
  // setting is switched on, so a failed download leaves that setting as it was.
  if (!builtin_model_files_complete() && config.ok() && config->search.meaning_engine == "builtin")
    if (Outcome failed = download_with_progress(download_builtin_meaning_model)) return failed;
  if (Outcome failed = set_meaning(true)) return failed;
  restart_search_helper();
  return std::nullopt;
}

Outcome show_state() {
  const SearchConfig search = load_search_config();
  // The setting alone is not enough: with the built-in engine and its files incomplete, `meaning =
  // true` still shows as off.
  const bool on = search.meaning && !(search.meaning_engine == "builtin" && !builtin_model_files_complete());
  print_out(on ? "on\n" : "off\n");
  const helper::Status status = running_helper_status(search);
  if (on && status.meaning_runs)
    print_out(tr("settings.meaning_runs", {message_arg("where", meaning_device_text(*status.meaning_runs))}) + "\n");
  return std::nullopt;
}

Outcome bench(const std::vector<std::string>& rest) {
  SearchConfig search = load_search_config();
  // A URL and a model given as arguments replace the configured engine in this copy only; the
  // configuration file is not touched. A single argument is ignored.
  if (rest.size() >= 2) {
    search.meaning_engine = "openai";
    search.meaning_url = rest[0];
    search.meaning_model = rest[1];
  }
  const helper::Status status = running_helper_status(search);
  auto sentences = meaning_bench_text(search, status);
  if (!sentences) return render(sentences.error());
  std::string line;
  for (const Message& sentence : *sentences) line += (line.empty() ? "" : " ") + render(sentence);
  print_out(line + "\n");
  restart_search_helper();
  return std::nullopt;
}

Outcome delete_meaning_model() {
  // Switched off before the files go, so a removal that fails does not leave search by meaning on
  // with part of its model gone.
  if (Outcome failed = set_meaning(false)) return failed;
  if (Status removed = delete_builtin_meaning_model(); !removed) return render(removed.error());
  restart_search_helper();
  return std::nullopt;
}

// The names the server lists, or why it could not be asked.
std::variant<std::vector<std::string>, std::string> server_models(bool openai, const std::string& url,
                                                                  const std::optional<std::string>& key) {
  // An empty URL stands for the default Ollama address; for an OpenAI-style server it is passed on
  // as it is.
  return list_server_models(openai, url.empty() && !openai ? default_ollama_url() : url, key);
}

// Pulls `model` into the Ollama at `url`, the progress on standard error.
Outcome pull_with_progress(const std::string& url, const std::string& model) {
  print_err(tr("tui.meaning_pulling", {{"model", model}}) + "\n");
  return download_with_progress([&](DownloadProgress& progress) { return pull_model(url, model, progress); });
}

Outcome use_ollama(const std::vector<std::string>& rest, bool& declined) {
  const std::string model = rest.empty() ? std::string("bge-m3") : rest[0];
  if (confirm_meaning_change([&](SearchConfig& s) {
        s.meaning_engine = "ollama";
        s.meaning_url.clear();
        s.meaning_model = model;
      }) == Answer::declined) {
    // Declining is no failure: the empty Outcome makes the command exit with 0, and no setting has
    // been written yet.
    declined = true;
    return std::nullopt;
  }
  auto listed = server_models(false, "", std::nullopt);
  if (auto* why = std::get_if<std::string>(&listed)) return *why;
  // Pulled before the settings are written, so they do not name a model that could not be fetched.
  if (!server_lists_model(std::get<std::vector<std::string>>(listed), model))
    if (Outcome failed = pull_with_progress("", model)) return failed;
  // Each setting is its own edit of the file. When one fails, the earlier ones stay written, but
  // meaning is not switched on and the helper is not restarted. The views point into `model`,
  // which outlives the loop.
  for (auto [key, value] : {std::pair{"meaning_engine", std::string_view("ollama")}, {"meaning_url", ""},
                            {"meaning_model", std::string_view(model)}})
    if (Outcome failed = set_search_text(key, value)) return failed;
  if (Outcome failed = set_meaning(true)) return failed;
  restart_search_helper();
  return std::nullopt;
}

Outcome use_server(const std::vector<std::string>& rest, bool& declined) {
  if (rest.size() < 2) return tr("tui.meaning_server_usage");
  const std::string& url = rest[0];
  const std::string& model = rest[1];
  if (confirm_meaning_change([&](SearchConfig& s) {
        s.meaning_engine = "openai";
        s.meaning_url = url;
        s.meaning_model = model;
      }) == Answer::declined) {
    declined = true;
    return std::nullopt;
  }
  const auto key = api_key_from_env(load_search_config().meaning_key_env);
  auto listed = server_models(true, url, key);
  // Only a server that cannot be asked stops the form here; the names it lists are not compared
  // with `model`.
  if (auto* why = std::get_if<std::string>(&listed)) return *why;
  for (auto [name, value] : {std::pair{"meaning_engine", std::string_view("openai")}, {"meaning_url", std::string_view(url)},
                             {"meaning_model", std::string_view(model)}})
    if (Outcome failed = set_search_text(name, value)) return failed;
  if (Outcome failed = set_meaning(true)) return failed;
  restart_search_helper();
  return std::nullopt;
}

// Ask on a model of the meaning server: listed (or pulled into Ollama),
// then checked that it can answer.
Outcome ask_server_model(const std::string& model) {
  const SearchConfig search = load_search_config();
  const bool openai = search.meaning_engine == "openai";
  // The built-in engine has no server, so ask models then go to Ollama at its default address,
  // which the empty URL selects.
  const std::string url = search.meaning_engine == "builtin" ? std::string() : search.meaning_url;
  auto listed = server_models(openai, url, api_key_from_env(search.meaning_key_env));
  if (auto* why = std::get_if<std::string>(&listed)) return *why;
  if (!server_lists_model(std::get<std::vector<std::string>>(listed), model)) {
    // Pulling works with Ollama only, so a model missing from an OpenAI-style server ends the
    // form.
    if (openai) return tr("tui.ask_no_model", {{"model", model}});
    if (Outcome failed = pull_with_progress(url, model)) return failed;
  }
  // The check runs on a copy that already names the new model and server. The file is written
  // after it passes, so an unusable model leaves the old `ask_model` in place.
  SearchConfig checked = search;
  checked.ask_model = model;
  if (search.meaning_engine == "builtin") checked.meaning_engine = "ollama";
  checked.meaning_url = url;
  if (Status usable = check_ask_model(checked, true); !usable) return render(usable.error());
  return set_search_text("ask_model", model);
}

// The ids without their prefix: `qwen3-4b` is looked up as `builtin:qwen3-4b`. Deleting goes by
// this list, so a built-in chat model left out of it would keep its files.
constexpr std::array<std::string_view, 3> kBuiltinChatIds = {"qwen3-1.7b", "qwen3-4b", "qwen3-14b"};

Outcome delete_chat_models() {
  bool configured_builtin = false;
  if (auto config = load_config(); config.ok()) configured_builtin = builtin_model(config->search.ask_model) != nullptr;
  // Cleared before the files go, so the configuration does not name a deleted model even if a
  // later removal fails and ends the loop early. A model on a server stays configured.
  if (configured_builtin)
    if (Outcome failed = set_search_text("ask_model", "")) return failed;
  auto client = running_helper_client(load_search_config());
  for (std::string_view id : kBuiltinChatIds) {
    const BuiltinModel* model = builtin_model("builtin:" + std::string(id));
    if (model == nullptr) continue;
    if (Status removed = delete_builtin_chat_model(*model, *client); !removed) return render(removed.error());
  }
  return std::nullopt;
}

Outcome ask(const std::vector<std::string>& rest) {
  if (rest.empty()) return tr("tui.ask_usage");
  const std::string& model = rest[0];
  // `off` and `delete` are taken as orders before model names are looked at.
  if (model == "off") return set_search_text("ask_model", "");
  if (model == "delete") return delete_chat_models();
  if (const BuiltinModel* builtin = builtin_model(model)) {
    if (!builtin_chat_model_files_complete(*builtin))
      if (Outcome failed = download_with_progress(
              [builtin](DownloadProgress& progress) { return download_builtin_chat_model(*builtin, progress); }))
        return failed;
    return set_search_text("ask_model", model);
  }
  return ask_server_model(model);
}

Outcome run_form(std::string_view form, const std::vector<std::string>& rest, bool& declined) {
  if (form == "on") return turn_on();
  if (form == "off") {
    if (Outcome failed = set_meaning(false)) return failed;
    restart_search_helper();
    return std::nullopt;
  }
  if (form == "cpu" || form == "auto") {
    if (Outcome failed = set_search_text("meaning_device", form)) return failed;
    restart_search_helper();
    return std::nullopt;
  }
  if (form == "ask") return ask(rest);
  if (form == "bench") return bench(rest);
  if (form == "delete") return delete_meaning_model();
  if (form == "builtin") {
    if (confirm_meaning_change([](SearchConfig& s) { s.meaning_engine = "builtin"; }) == Answer::declined) {
      declined = true;
      return std::nullopt;
    }
    // Must be written before `turn_on`, which loads the configuration anew and downloads the model
    // only when it finds the built-in engine there.
    if (Outcome failed = set_search_text("meaning_engine", "builtin")) return failed;
    return turn_on();
  }
  if (form == "ollama") return use_ollama(rest, declined);
  if (form == "server") return use_server(rest, declined);
  return tr("cli.not_built", {{"option", "--meaning " + std::string(form)}});
}

}  // namespace

bool server_lists_model(const std::vector<std::string>& models, std::string_view wanted) {
  for (const std::string& name : models) {
    const std::string_view listed(name);
    // A wanted name without a tag matches whatever tag is listed: `bge-m3` finds `bge-m3:latest`.
    // With a tag it must match in full, so `qwen3:4b` does not find `qwen3:8b`. A listed name
    // without a colon is compared whole, as `find` then gives npos.
    if (listed == wanted || listed.substr(0, listed.find(':')) == wanted) return true;
  }
  return false;
}

int meaning_command(std::optional<std::string_view> form, const std::vector<std::string>& rest) {
  bool declined = false;
  const Outcome failed = form ? run_form(*form, rest, declined) : show_state();
  if (!failed) return 0;
  print_err("quendral: " + *failed + "\n");
  return 1;
}

}  // namespace quendral

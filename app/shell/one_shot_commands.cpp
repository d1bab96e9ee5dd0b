/*
 * Handles the options that do one thing and end the program. The first argument is matched to a
 * command, which run_one_shot_command carries out, giving the exit status. Texts are mostly built
 * whole as strings and then printed in one go, so a failed write becomes status 1. The language,
 * news and hint commands also read or change the saved configuration or state on the way.
 */
#include "app/shell/one_shot_commands.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <utility>

#include "app/shell/disk_use_command.h"
#include "app/shell/meaning_command.h"
#include "app/shell/models_command.h"
#include "app/shell/setup_wizard.h"
#include "app/shell/usage_text.h"
#include "core/config/config_loader.h"
#include "core/config/dump_config.h"
#include "core/helper/autostart_entry.h"
#include "core/helper/helper_main.h"
#include "core/helper/helper_requests.h"
#include "core/helper/helper_start.h"
#include "core/i18n/language.h"
#include "core/i18n/language_table.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"
#include "core/platform/platform_facts.h"
#include "core/platform/program_folders.h"
#include "core/platform/state_file.h"
#include "core/platform/version.h"

namespace quendral {

namespace {

// Writes all of `text`; false when standard output is gone.
bool print(std::string_view text) {
  // The flush is part of the test, since buffered text may fail only when it is really written
  // out.
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
         std::fflush(stdout) == 0;
}

int print_status(std::string_view text) { return print(text) ? 0 : 1; }

void print_error(std::string_view text) {
  std::string line = "quendral: ";
  line += text;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// --index-service: "on" writes the session entry and starts a staying
// helper, "off" removes the entry, each saying what it did; nothing says
// which it is. Either first
// tells a running helper to leave, so that the next one starts with the
// new setting; the staying helper started for "on" is not told.
int index_service_command(std::string_view value) {
  // Without a value this only reports the state and returns before the helper is disturbed.
  if (value.empty()) return print_status(helper::autostart_entry_exists() ? "on\n" : "off\n");
  // Refused before the restart below, so a running helper stays as it is. "off" still goes through
  // on Termux.
  if (value == "on" && is_termux()) {
    print_error(render(Error::message("termux.no_service")));
    return 1;
  }
  helper::restart_running_helper(load_search_config());
  const std::string entry = helper::autostart_entry_path().value_or(std::filesystem::path()).string();
  if (value == "off") {
    // Read before the removal, since afterwards nothing would tell whether the service had been
    // on; the message depends on it.
    const bool was_on = helper::autostart_entry_exists();
    if (const Status removed = helper::remove_autostart_entry(); !removed) {
      print_error(render(removed.error()));
      return 1;
    }
    return print_status(tr(was_on ? "cli.index_service_off" : "cli.index_service_was_off", {{"entry", entry}}) + "\n");
  }
  // From here on the value is handled as "on". Without a helper program no entry is attempted, and
  // the error says so.
  const auto program = helper::helper_program_path();
  const Status on = program ? Status(helper::set_index_service(*program)) : Status(Error::message("helper.no_program"));
  if (!on) {
    print_error(render(on.error()));
    return 1;
  }
  return print_status(tr("cli.index_service_on", {{"entry", entry}}) + "\n");
}

}  // namespace

std::optional<OneShotCommand> one_shot_command_of(std::string_view first) {
  static constexpr std::pair<std::string_view, OneShotCommand> kCommands[] = {
      {"-h", OneShotCommand::Help},
      {"-V", OneShotCommand::Version},
      {"--help", OneShotCommand::Help},
      {"--disk", OneShotCommand::Disk},
      {"--paths", OneShotCommand::Paths},
      {"--hints", OneShotCommand::HintsReset},
      {"--models", OneShotCommand::Models},
      {"--version", OneShotCommand::Version},
      {"--meaning", OneShotCommand::Meaning},
      {"--languages", OneShotCommand::Languages},
      {"--whats-new", OneShotCommand::WhatsNew},
      {"--dump-config", OneShotCommand::DumpConfig},
      {"--config-path", OneShotCommand::ConfigPath},
      {"--index-helper", OneShotCommand::IndexHelper},
      {"--setup-search", OneShotCommand::SetupSearch},
      {"--index-service", OneShotCommand::IndexService},
  };
  // Only an exact match counts, so "--disk=x" finds nothing. Two spellings may share a command, as
  // "-h" and "--help" do.
  for (const auto& [name, command] : kCommands)
    if (name == first) return command;
  return std::nullopt;
}

std::string whats_new_text(const std::vector<ChangelogEntry>& entries) {
  std::string out;
  for (const auto& entry : entries) {
    out += entry.version + "  " + entry.date + "\n";
    out += "  " + flatten_inline_text(entry.items) + "\n\n";
  }
  return out;
}

// Gives the news text and also marks the running version as seen, so the next plain call starts
// from there. Without a state path it works from the default state and saves nothing.
std::string whats_new_command(bool all) {
  const auto path = state_file_path();
  AppState state = path ? load_app_state(*path) : default_app_state();

  std::vector<ChangelogEntry> shown;
  if (all) {
    shown = changelog_entries();
  } else {
    std::optional<std::string_view> seen;
    // `seen` is a view into state.seen_version, so news_since must run before that string is
    // replaced below. An empty version counts as none seen.
    if (!state.seen_version.empty()) seen = state.seen_version;
    shown = news_since(seen);
    // With no news the first changelog entry is shown instead, so the text is empty only when the
    // changelog is.
    if (shown.empty()) {
      auto entries = changelog_entries();
      if (!entries.empty()) shown.push_back(std::move(entries.front()));
    }
  }

  state.seen_version = std::string(kProgramVersion);
  // A failed save is ignored: the news is still shown, and the version simply stays unmarked on
  // disk.
  if (path) (void)save_app_state(state, *path);
  return whats_new_text(shown);
}

namespace {

// Today in UTC as "YYYY-MM-DD", the form the language table's dates take.
std::string today_utc() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  // The reentrant form fills the local `parts` instead of a buffer shared by the whole process.
  gmtime_r(&now, &parts);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
  return text;
}

}  // namespace

std::string languages_text(std::string_view today) {
  std::string out;
  std::string_view group;
  const std::string_view current = current_language();
  for (const Language& row : language_table()) {
    // A heading is written whenever the group changes, so the rows of a group must stand together
    // in the table or its heading repeats. The test for empty output forces the first heading.
    if (out.empty() || row.group_key != group) {
      group = row.group_key;
      out += tr(group) + "\n";
    }
    std::string code(row.code);
    // Pads the code to 6 characters, so "de" gets four spaces; the max keeps resize from cutting a
    // longer code.
    code.resize(std::max<std::size_t>(code.size(), 6), ' ');
    out += "  " + code + " " + std::string(row.native_name);
    // Year, month and day with leading zeros sort as text in date order, so a plain comparison is
    // enough. It is strict: on the end date itself the mark is gone.
    if (row.new_until && today < *row.new_until) out += "  " + tr("news.new");
    if (row.code == current) out += "  (" + tr("app.current") + ")";
    if (!language_in_build(row.code)) out += "  (" + tr("language.not_in_build") + ")";
    out += "\n";
  }
  const auto path = config_file_path();
  out += "\nlanguage = \"\u2026\" in " + (path ? path->string() : std::string("config.toml")) + "\n";
  out += tr("settings.language_improve") + "\n";
  out += std::string(kDocumentationAddress) + "src/branch/main/docs/translations.md\n";
  return out;
}

std::string languages_command() {
  auto config = load_config();
  // The language is set before the text is built, because the headings and the "current" mark
  // depend on it. A configuration that fails to load falls back to the default language, so the
  // list still appears.
  set_language(resolve_language(config.ok() ? config->language : default_config().language));
  return languages_text(today_utc());
}

Status hints_command() {
  // The whole state is read and written back with only the shown hints cleared, so the seen
  // version and the rest survive.
  AppState state = read_app_state();
  state.hints_shown.clear();
  return write_app_state(state);
}

// args[0] is the option itself, so values start at args[1]. The Models and Disk cases step over it
// unchecked and need args not to be empty.
int run_one_shot_command(OneShotCommand command, const std::vector<std::string>& args) {
  switch (command) {
    case OneShotCommand::Help:
      return print_status(std::string(usage_text()) + "\n");
    case OneShotCommand::Version:
      return print_status(std::string(version_line()) + "\n");
    case OneShotCommand::Paths:
      return print_status(program_paths_text());
    case OneShotCommand::HintsReset: {
      // The check has made sure that "reset" follows.
      const Status reset = hints_command();
      if (!reset) {
        print_error(render(reset.error()));
        return 1;
      }
      return print_status(tr("settings.hints_reset_done") + "\n");
    }
    case OneShotCommand::WhatsNew:
      return print_status(whats_new_command(args.size() > 1 && args[1] == "all"));
    case OneShotCommand::ConfigPath: {
      const auto path = config_file_path();
      // Without a configuration path this prints an empty line and still succeeds.
      return print_status((path ? path->string() : std::string()) + "\n");
    }
    case OneShotCommand::Languages:
      return print_status(languages_command());
    case OneShotCommand::DumpConfig:
      return print_status(dump_config(default_config()));
    case OneShotCommand::IndexHelper:
      // The helper's reason for ending is in its log; it always ends with 0.
      (void)helper::helper_main(args, [](const Error& error) { return render(error); });
      return 0;
    case OneShotCommand::IndexService:
      return index_service_command(args.size() > 1 ? std::string_view(args[1]) : std::string_view());
    case OneShotCommand::Meaning:
      // A missing value is passed as nullopt, apart from an empty one, while the index service
      // treats both alike. The min keeps the range valid: one argument gives an empty rest, and
      // four give the last two.
      return meaning_command(args.size() > 1 ? std::optional<std::string_view>(args[1]) : std::nullopt,
                             std::vector<std::string>(args.begin() + std::min<std::size_t>(args.size(), 2), args.end()));
    case OneShotCommand::SetupSearch:
      // Whatever happened inside was printed; the set-up always ends with 0.
      run_search_setup_wizard();
      return 0;
    case OneShotCommand::Models:
      return models_command(std::vector<std::string>(args.begin() + 1, args.end()));
    case OneShotCommand::Disk:
      return disk_use_command(std::vector<std::string>(args.begin() + 1, args.end()));
  }
  // Reached only by a value that has no case above, as each case returns.
  return 1;
}

}  // namespace quendral

/*
 * Turns the configuration, the search status, the saved state and a set of probes into a list of
 * notices. Facts recorded while the program runs arrive through two atomics, which the record
 * functions write and collect_notices reads. current_notice_probes fills in the look-ups of this
 * process. Candidates are gathered in a Builder, and at the end those whose id stands in
 * state.notices_dismissed are dropped, so changing an id brings a dismissed notice back.
 * dismiss_notice adds to that same list.
 */
#include "core/notices/notices.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <ctime>
#include <system_error>

#include "core/config/key_chord.h"
#include "core/i18n/language.h"
#include "core/i18n/language_table.h"
#include "core/platform/find_program.h"
#include "core/platform/platform_facts.h"
#include "core/platform/version.h"

namespace quendral {
namespace {

// Atomic so that any thread may record without a lock; a later outcome replaces the earlier one.
std::atomic<GitToolOutcome> g_git_tool_outcome{GitToolOutcome::None};
// One bit for each missing tool, so several can be recorded side by side; bits stay set until
// reset_notice_facts.
std::atomic<unsigned> g_vcs_missing{0};

// The enumerator's position picks the bit: Jujutsu 1, Mercurial 2, Subversion 4, Cvs 8.
unsigned bit_of(MissingVcsTool tool) { return 1u << static_cast<unsigned>(tool); }

std::string join(const std::vector<std::string>& items, std::string_view sep) {
  std::string out;
  for (const std::string& item : items) {
    if (!out.empty()) out += sep;
    out += item;
  }
  return out;
}

bool contains(const std::vector<std::string>& list, std::string_view item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// The label of the action's first key as the configuration binds it, or the
// usual key of the few actions the notices name when it has none.
std::string notice_key(const Config& config, Action action) {
  auto it = config.keys.find(action);
  if (it != config.keys.end() && !it->second.empty()) return key_label(it->second.front());
  return action == Action::GotoLeft ? "Alt+F1" : "F9";
}

std::optional<std::string> install_command(const NoticeProbes& probes, std::string_view program) {
  // Calling an empty std::function throws, so a probe that was not set has to be caught here.
  if (!probes.install_command) return std::nullopt;
  return probes.install_command(program);
}

// The install command, or an empty text when none is known.
std::string install_command_or_empty(const NoticeProbes& probes, std::string_view program) {
  std::optional<std::string> command = install_command(probes, program);
  return command ? *command : std::string();
}

// Without a find_program probe each program counts as not found, so notices about missing programs
// appear rather than stay away.
bool program_found(const NoticeProbes& probes, std::string_view name) {
  return probes.find_program && probes.find_program(name).has_value();
}

// Matches whole names only; another built-in model has to be added here before the Ollama advice
// is asked for on its account.
bool is_builtin_ask_model(std::string_view model) {
  return model == "builtin:qwen3-4b" || model == "builtin:qwen3-14b" || model == "builtin:qwen3-1.7b";
}

// Stands in when there is no time_estimate probe; 89.5 gives "90 s".
std::string whole_seconds(double seconds) {
  return std::to_string(static_cast<long long>(std::llround(seconds))) + " s";
}

// Gathers notices in the order they are added. add takes the target before the command, the
// reverse of their order in Notice. The target is kept as a view, so pass text that outlives the
// notice, such as a literal.
struct Builder {
  std::vector<Notice> list;
  void add(std::string id, Message text, std::string_view target = {}, std::string command = {}) {
    list.push_back({std::move(id), std::move(text), std::move(command), target});
  }
};

}  // namespace

void record_git_tool_outcome(GitToolOutcome outcome) { g_git_tool_outcome.store(outcome); }
GitToolOutcome git_tool_outcome() { return g_git_tool_outcome.load(); }
void record_vcs_tool_missing(MissingVcsTool tool) { g_vcs_missing.fetch_or(bit_of(tool)); }
bool vcs_tool_missing(MissingVcsTool tool) { return (g_vcs_missing.load() & bit_of(tool)) != 0; }
void reset_notice_facts() {
  g_git_tool_outcome.store(GitToolOutcome::None);
  g_vcs_missing.store(0);
}

Hook<void(NoticeProbes&)> model_server_probes_hook("notices.model_server_probes");

NoticeProbes current_notice_probes() {
  NoticeProbes probes;
  // The hook runs first, so the program search and the Termux flag set below replace whatever it
  // put there.
  if (auto fill = model_server_probes_hook.get()) fill(probes);
  probes.find_program = [](std::string_view name) { return find_program(name); };
  probes.termux = is_termux();
  const char* home = std::getenv("HOME");
  // An empty HOME counts as unset and the home folder comes from the password database instead; if
  // that has none either, probes.home is not set here.
  if (home != nullptr && *home != '\0') {
    probes.home = home;
  } else if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) {
    probes.home = pw->pw_dir;
  }
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  // If the time cannot be converted, today is not set here; an empty date keeps the new-language
  // notice away.
  if (gmtime_r(&now, &utc) != nullptr) {
    char buf[16];
    if (std::strftime(buf, sizeof buf, "%Y-%m-%d", &utc) > 0) probes.today = buf;
  }
  return probes;
}

// The order of the checks is the order of the result. Most checks ignore dismissals and leave them
// to the filter at the end; only look-ups worth sparing ask beforehand.
std::vector<Notice> collect_notices(const Config& config, const NoticeSearchStatus& status,
                                    const AppState& state, const NoticeProbes& probes) {
  const SearchConfig& search = config.search;
  const auto dismissed = [&](std::string_view id) { return contains(state.notices_dismissed, id); };
  Builder b;

  if (!state.migrated.empty())
    b.add("migrated-2", Message("notice.migrated", {{"changes", join(state.migrated, ", ")}}), "keys");

  if (!config.unknown_actions.empty()) {
    std::string names = join(config.unknown_actions, ", ");
    // The names are part of the id, so a dismissal holds for this set of actions and a different
    // set is reported again. The error notices below do the same with their text.
    b.add("unknown-actions:" + names, Message("notice.unknown_actions", {{"names", names}}), "keys");
  }

  if (status.error)
    b.add("error:" + *status.error, Message("notice.search_error", {{"why", *status.error}}), "search");

  if (status.meaning_error && status.meaning)
    b.add("error:" + *status.meaning_error, Message("notice.meaning_error", {{"why", *status.meaning_error}}),
          "search_meaning");

  if (status.outdated)
    b.add("helper-outdated-" + *status.outdated, Message("notice.helper_outdated", {{"version", *status.outdated}}));

  // A speed of zero means no estimate can be made, and then the notice is left out.
  if (status.meaning_renewing != 0 && status.meaning && status.meaning_ms_per_passage != 0) {
    // Average passages per finished file, or 1 while none is finished, which also avoids dividing
    // by zero. With 60 passages in 20 files, 10 pending files and 50 ms per passage, that is 10 *
    // 3 * 50 / 1000 = 1.5 seconds.
    double per_file = status.meaning_done == 0
                          ? 1.0
                          : static_cast<double>(status.meaning_passages) / static_cast<double>(status.meaning_done);
    double seconds = static_cast<double>(status.meaning_pending) * per_file *
                     static_cast<double>(status.meaning_ms_per_passage) / 1000.0;
    std::string time = probes.time_estimate ? probes.time_estimate(seconds) : whole_seconds(seconds);
    b.add("renew-passages-4",
          Message("notice.meaning_renew", {{"n", std::to_string(status.meaning_renewing)}, {"time", time}}),
          "search_meaning");
  }

  if ((search.long_files == "everything" || !search.long_files_everything.empty()) && !search.text)
    b.add("long-files-text-off", Message("notice.long_files_text_off"), "search_text");

  if (search.cloud != "all" && !status.clouds.empty()) {
    std::vector<std::string> names;
    // Keeps the first place of each name, so "A, B, A" is shown as "A, B".
    for (const std::string& name : status.clouds)
      if (!contains(names, name)) names.push_back(name);
    b.add("cloud", Message("notice.cloud_tui", {{"names", join(names, ", ")}}), "search");
  }

  // An empty seen_version gives no notice. The id carries the running version, so the next version
  // gets a notice of its own.
  if (!state.seen_version.empty() && state.seen_version != kProgramVersion)
    b.add("new-" + std::string(kProgramVersion),
          Message("notice.updated_tui", {{"version", std::string(kProgramVersion)}}));

  if (!state.recent_repos.empty())
    b.add("history", Message("notice.history", {{"key", notice_key(config, Action::History)}}));

  // The outcome is read once, so the test and the choice of text agree even if another one is
  // recorded meanwhile.
  if (GitToolOutcome outcome = git_tool_outcome(); outcome != GitToolOutcome::None) {
    const std::vector<MessageArg> args = {{"key", notice_key(config, Action::GitTool)}};
    Message text = outcome == GitToolOutcome::OpenedShell     ? Message("notice.git_tool_shell", args)
                   : outcome == GitToolOutcome::NothingOpened ? Message("notice.git_tool_nothing", args)
                                                              : Message("notice.git_tool", args);
    std::optional<std::string> command = install_command(probes, "lazygit");
    // tig is asked about only when no command is known for lazygit.
    if (!command) command = install_command(probes, "tig");
    // The finished message becomes an argument of an outer one that adds the command.
    if (command) text = Message("notice.with_command", {message_arg("text", std::move(text)), {"command", *command}});
    b.add("git-tool", std::move(text), "git_tool", (command ? *command : std::string()));
  }

  if (vcs_tool_missing(MissingVcsTool::Jujutsu)) b.add("jj-missing", Message("notice.jj_missing"));
  if (vcs_tool_missing(MissingVcsTool::Mercurial)) b.add("hg-missing", Message("notice.hg_missing"));
  if (vcs_tool_missing(MissingVcsTool::Subversion))
    b.add("svn-missing", Message("notice.wc_tool_missing", {{"system", "Subversion"}, {"program", "svn"}}));
  if (vcs_tool_missing(MissingVcsTool::Cvs))
    b.add("cvs-missing", Message("notice.wc_tool_missing", {{"system", "CVS"}, {"program", "cvs"}}));

  // The ZFS look-up costs a walk of the mount table: skipped once dismissed.
  if (!dismissed("zfs") && probes.home_on_zfs && probes.home_on_zfs())
    b.add("zfs", Message("notice.zfs", {{"key", notice_key(config, Action::Snapshots)}}));

  if (search.text && !search.meaning && status.texts != 0)
    b.add("meaning", Message("notice.meaning_tui"), "search_meaning");

  if (status.meaning && status.meaning_runs) {
    const NoticeSearchStatus::Runs& runs = *status.meaning_runs;
    if (runs.metal) {
      // Rounds the speed-up to a whole number and keeps it at 1 or more: 3.6 gives 4, 0.4 gives 1.
      long long n = std::max(1LL, static_cast<long long>(std::llround(runs.faster)));
      b.add("meaning-metal", Message("notice.meaning_metal", {{"n", std::to_string(n)}}), "search_meaning");
    } else if (!runs.cpu_reason.empty() && runs.cpu_reason != "chosen") {
      // Without a probe to word it, the reason is shown as the helper sent it.
      std::string why = probes.cpu_reason_text ? probes.cpu_reason_text(runs.cpu_reason) : runs.cpu_reason;
      b.add("meaning-cpu", Message("notice.meaning_cpu", {{"why", why}}), "search_meaning");
    }
  }

  const bool builtin_meaning = search.meaning && search.meaning_engine == "builtin";
  // The dismissal is tested before the probe, so a dismissed advice costs no look-up.
  if ((builtin_meaning || is_builtin_ask_model(search.ask_model)) && !dismissed("gpu-ollama") &&
      probes.ollama_speed_advice) {
    if (auto advice = probes.ollama_speed_advice(search))
      b.add("gpu-ollama", Message::as_is(advice->first + advice->second), "search_meaning", advice->command);
  }

  if ((!search.ask_model.empty() || builtin_meaning) && probes.model_speed_advice) {
    if (auto advices = probes.model_speed_advice(search)) {
      for (const auto& advice : *advices) {
        if (advice.about_ask)
          b.add("poor-ask:" + search.ask_model, Message::as_is(advice.text), "ask_model");
        else
          b.add("poor-meaning", Message::as_is(advice.text), "meaning_engine");
      }
    }
  }

  if (probes.termux) {
    // The overload with an error code does not throw. A missing folder sets the code as well, so
    // the code alone decides whether the notice is shown.
    std::error_code ec;
    (void)std::filesystem::status(probes.home / "storage", ec);
    if (ec)
      b.add("termux-storage", Message("notice.termux_storage", {{"key", notice_key(config, Action::GotoLeft)}}), {},
            "termux-setup-storage");
    if (!program_found(probes, "termux-clipboard-set"))
      b.add("termux-api", Message("notice.termux_api"), {}, "pkg install termux-api");
  }

  if (auto row = language_row(current_language())) {
    // Dates are compared as text below, which gives the right order only while new_until is
    // written year-month-day like today. On the day of new_until itself the notice is already
    // gone.
    const Language& language = language_table()[*row];
    if (language.new_until && !probes.today.empty() && probes.today < *language.new_until)
      b.add("language-" + std::string(language.code),
            Message("notice.language_new_tui", {{"language", std::string(language.native_name)}}), "language");
  }

  if (search.text) {
    // Only a tool the status lists as unavailable counts; while the list is empty, nothing is
    // reported.
    bool tesseract_missing = std::any_of(status.tools.begin(), status.tools.end(), [](const auto& tool) {
      return tool.name == "tesseract" && !tool.available;
    });
    if (tesseract_missing) {
      std::optional<std::string> command = install_command(probes, "tesseract");
      if (command)
        b.add("tesseract", Message("notice.tesseract_install", {{"command", *command}}), "search", *command);
      else
        b.add("tesseract", Message("notice.tesseract"), "search");
    }
    if (search.tika && status.tika == "no_runtime")
      b.add("tika-runtime", Message("notice.tika_no_runtime"), "search_tika");
    if (search.whisper && status.transcripts && status.transcripts->state == "off")
      b.add("whisper-off", Message("notice.whisper_off", {{"why", status.transcripts->reason}}), "search_whisper");
  }

  // Either program name is enough, so the notice needs both to be absent.
  if (config.archive.disk_images && !program_found(probes, "7zz") && !program_found(probes, "7z")) {
    std::optional<std::string> command = install_command(probes, "7z");
    if (command)
      b.add("7zip", Message("disk_image.next_install", {{"command", *command}}), "disk_images", *command);
    else
      b.add("7zip", Message("disk_image.next_install_get"), "disk_images");
  }

  if (config.preview.ebooks && probes.ebook_tool_missing) {
    // The probe supplies the wording; the install command is added beside it and may be empty.
    if (auto report = probes.ebook_tool_missing())
      b.add("ebooks", Message::as_is(*report), "ebooks", install_command_or_empty(probes, "calibre"));
  }

  if (config.chess.analysis && probes.chess_engine_missing) {
    if (auto report = probes.chess_engine_missing())
      b.add("chess-engine", Message::as_is(*report), "chess_analysis", install_command_or_empty(probes, "stockfish"));
  }

  std::vector<Notice> out;
  out.reserve(b.list.size());
  // Applies the dismissals to all candidates, including those whose checks above did not ask. The
  // notices are moved out, since the builder is not used again.
  for (Notice& notice : b.list)
    if (!dismissed(notice.id)) out.push_back(std::move(notice));
  return out;
}

void dismiss_notice(AppState& state, std::string_view id) {
  if (!contains(state.notices_dismissed, id)) state.notices_dismissed.emplace_back(id);
  // An id shorter than four characters is simply compared whole. The version stored is the running
  // one, not the one written in the id.
  if (id.substr(0, 4) == "new-") state.seen_version = std::string(kProgramVersion);
}

}  // namespace quendral

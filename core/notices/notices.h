#pragma once
// Notices: one-off messages about the program's own situation (a migrated
// configuration, search that stopped, a missing tool, a new version …).
// collect_notices lists those that apply now and were not dismissed;
// dismiss_notice records a dismissal in the state. Neither draws nor saves.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/hook.h"
#include "core/base/message.h"
#include "core/config/config.h"
#include "core/platform/app_state.h"

namespace quendral {

struct Notice {
  std::string id;       // names the situation; dismissals are recorded by it
  Message text;         // rendered by the screen that shows it
  std::string command;  // a command line to copy or run; usually empty
  std::string_view target;  // the Settings area or option that deals with it; may be empty
  bool operator==(const Notice&) const = default;
};

// What the notices read of the search helper's latest status, as the client
// last received it. Absent values are absent in the helper's answer too.
struct NoticeSearchStatus {
  struct Runs {
    bool metal = false;      // runs on the Mac's GPU
    double faster = 1.0;     // speed-up over the CPU when on Metal
    std::string cpu_reason;  // why it runs on the CPU ("chosen": the user's choice)
  };
  struct Tool {
    std::string name;
    bool available = false;
  };
  struct Transcripts {
    std::string state;   // "off" when transcription cannot run
    std::string reason;  // why
  };
  std::optional<std::string> error;
  bool meaning = false;
  std::optional<std::string> meaning_error;
  std::optional<std::string> outdated;  // the newer version the helper runs
  std::uint64_t meaning_renewing = 0;
  std::uint64_t meaning_pending = 0;
  std::uint64_t meaning_done = 0;
  std::uint64_t meaning_passages = 0;
  std::uint64_t meaning_ms_per_passage = 0;
  std::vector<std::string> clouds;  // names, possibly repeated
  std::uint64_t texts = 0;
  std::optional<Runs> meaning_runs;
  std::vector<Tool> tools;
  std::string tika;  // "no_runtime" when neither podman nor docker is there
  std::optional<Transcripts> transcripts;
};

// Process-wide facts that other parts of the program record while they run.
enum class GitToolOutcome { None, OpenedShell, OpenedTerminal, NothingOpened };
void record_git_tool_outcome(GitToolOutcome outcome);
GitToolOutcome git_tool_outcome();

enum class MissingVcsTool { Jujutsu, Mercurial, Subversion, Cvs };
void record_vcs_tool_missing(MissingVcsTool tool);
bool vcs_tool_missing(MissingVcsTool tool);
// Forgets all recorded facts (for a fresh start in tests).
void reset_notice_facts();

// The look-ups and cached probes the notices consult. A function left empty
// answers "nothing known": no package, no probe result, no report.
struct NoticeProbes {
  struct OllamaAdvice {
    std::string first;
    std::string second;
    std::string command;  // empty when the advice names none
  };
  struct SpeedAdvice {
    bool about_ask = false;
    std::string text;
  };
  std::function<std::optional<std::filesystem::path>(std::string_view)> find_program;
  // The command that installs the package of a program on this system.
  std::function<std::optional<std::string>(std::string_view)> install_command;
  // Whether the home folder lies in a ZFS dataset; asked only while the
  // "zfs" notice is not dismissed.
  std::function<bool()> home_on_zfs;
  // The cached model-server probe's Ollama advice for the search settings;
  // none without a probe or advice.
  std::function<std::optional<OllamaAdvice>(const SearchConfig&)> ollama_speed_advice;
  // The speed advices for the search settings; none without a probe.
  std::function<std::optional<std::vector<SpeedAdvice>>(const SearchConfig&)> model_speed_advice;
  // The text of a reason why meaning runs on the CPU.
  std::function<std::string(std::string_view)> cpu_reason_text;
  // A duration in seconds in words.
  std::function<std::string(double)> time_estimate;
  // The report of the e-book tool choice when calibre is missing; none otherwise.
  std::function<std::optional<std::string>()> ebook_tool_missing;
  // The report of the chess-engine choice when there is no engine; none otherwise.
  std::function<std::optional<std::string>()> chess_engine_missing;
  bool termux = false;
  std::filesystem::path home;
  std::string today;  // UTC date, "YYYY-MM-DD"
};

// The probes of this process: the program search on PATH, Termux, the home
// folder and today's date; the other probes are left for their owners to set.
NoticeProbes current_notice_probes();

// The hook "notices.model_server_probes": fills the probes' Ollama and speed
// advice from the shared look for model servers, which lives above the
// notices; left unset, the notices know of no look.
extern Hook<void(NoticeProbes&)> model_server_probes_hook;

// The notices that apply now, in their fixed order, without the dismissed ones.
std::vector<Notice> collect_notices(const Config& config, const NoticeSearchStatus& status,
                                    const AppState& state, const NoticeProbes& probes);

// Records `id` as dismissed (once); dismissing a "new-" notice also marks this
// version as seen.
void dismiss_notice(AppState& state, std::string_view id);

}  // namespace quendral

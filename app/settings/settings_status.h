#pragma once
// What the Settings screens and the first-run guide show about Find: one
// status line per part of it, the list of what can leave the machine with
// the current configuration, the setting changes that put Find at one of
// its four levels, and whether a server address names this machine. Every
// text is made here in the UI language; the screens only lay it out.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/config/config.h"
#include "core/config/named_settings.h"
#include "core/config/search_config.h"
#include "core/config/setting_value.h"

namespace quendral {

enum class FindLevel : std::uint8_t { names = 0, text, meaning, ask };

std::string_view find_level_name(FindLevel level);
std::string find_level_label(FindLevel level);  // "settings.level." + name
std::string find_level_hint(FindLevel level);   // ... + ".hint"

// The search helper's index status, as far as the status lines read it.
enum class IndexState : std::uint8_t { building, stale, ready };

struct TikaState {
  enum class Kind : std::uint8_t { pulling, ready, no_runtime, failed };
  Kind kind = Kind::ready;
  std::string text;  // the pull's progress, or why it failed
};

struct TranscriptionState {
  enum class Kind : std::uint8_t { idle, working, paused, battery, downloading, pulling, failed };
  Kind kind = Kind::idle;
  std::uint64_t done_bytes = 0;   // downloading
  std::uint64_t total_bytes = 0;  // downloading
  std::string text;               // pulling: progress; failed: why
};

struct TranscriptionFile {
  std::string path;  // bytes as the system gives them
  std::uint32_t percent = 0;
};

struct TranscriptionStatus {
  std::uint64_t waiting = 0;
  std::uint64_t done = 0;
  std::optional<std::uint64_t> left;  // seconds
  std::optional<TranscriptionFile> current;
  TranscriptionState state;
};

struct HelperStatus {
  IndexState state = IndexState::building;
  std::uint64_t len = 0;
  std::uint64_t texts = 0;
  std::uint64_t pending = 0;
  std::uint64_t bytes = 0;
  std::optional<std::string> error;
  bool paused = false;
  std::uint64_t meaning_pending = 0;
  std::uint64_t meaning_done = 0;
  std::uint64_t meaning_changing = 0;
  std::uint64_t meaning_passages = 0;
  std::uint64_t meaning_ms_per_passage = 0;
  std::optional<std::string> meaning_error;
  // Where meaning runs, already worded ("on the GPU (Metal)"); none: not known.
  std::optional<std::string> meaning_runs;
  std::optional<TikaState> tika;
  std::optional<TranscriptionStatus> transcripts;
};

// One piece of advice about models, copied whole into a status line.
struct SpeedAdvice {
  std::string text;
  std::string detail;
  std::optional<std::string> action_label;
  SettingChanges changes;
  bool about_ask = false;  // clear: about search by meaning
  bool second_flag = false;
  bool operator==(const SpeedAdvice&) const = default;
};

enum class StatusLineKind : std::uint8_t { names = 0, words, meaning, ask, tika, speech };

struct StatusLine {
  std::optional<std::pair<std::uint64_t, std::uint64_t>> progress;  // done, total
  std::string label;
  std::string text;
  std::optional<std::string> detail;
  std::optional<SpeedAdvice> advice;
  bool problem = false;
  StatusLineKind kind = StatusLineKind::names;
  std::optional<SettingsStep> step;
  std::optional<SettingsStep> second_step;
};

// The wordings that other parts of the program own: rough times, durations
// and the names of built-in chat models. Empty members use plain forms.
struct StatusWords {
  std::function<std::string(double seconds)> time_estimate;
  std::function<std::string(std::uint64_t seconds)> duration;
  // "builtin:qwen3-4b" -> "Qwen3 4B Instruct, built in".
  std::function<std::string(std::string_view model)> builtin_model_row;
  // The meaning engine's place when the helper has not said: "on the CPU".
  std::function<std::string()> on_cpu;
};

// Four to six lines: names, words, meaning, Ask, then Tika and speech while
// reading words is on and each of them is on.
std::vector<StatusLine> settings_status_lines(const SearchConfig& search, const HelperStatus& status,
                                              bool helper_running, const std::vector<SpeedAdvice>& advice,
                                              const StatusWords& words = {});

struct OutboundEntry {
  std::string what;
  std::string where;
  bool local = false;
  bool operator==(const OutboundEntry&) const = default;
};

// What the list needs to know about files and tools on this machine.
// Empty members: the built-in model is not complete, every built-in chat
// model still has to be downloaded, and transcription needs no image.
struct OutboundProbes {
  std::function<bool()> builtin_model_complete;
  std::function<bool(std::string_view ask_model)> chat_model_missing;
  // The container image transcription would run in, when it would.
  std::function<std::optional<std::string>(const Config&)> whisper_image;
};

std::vector<OutboundEntry> privacy_out_list(const Config& config, const OutboundProbes& probes = {});

// The changes that put Find at `level`, or none when it cannot be reached yet.
std::optional<SettingChanges> model_roles(FindLevel level, const SearchConfig& search, bool builtin_ready);


// Decimal digits in groups of three, separated by U+202F.
std::string format_count(std::uint64_t n);

// The model server of [search]: meaning_url; else "" for openai; else the
// local default server.
std::string server_address(const SearchConfig& search);

}  // namespace quendral

#pragma once
// `Status`: the helper's answer to the status question, one snapshot of the
// name index, the reading of file texts, search by meaning, the loaded chat
// model, the outside readers, the document server, the transcription queue,
// whether this program is too old for the running helper, how late the
// changes of the folders the name index cannot watch may show, and what
// the helper read of config.toml when it started. Its members
// stand flat in the reply object after "re", in the order below: the first
// 24 always all written, the next two only while some folders are not
// watched, the last one only when the helper gives it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"
#include "core/helper/json_value.h"
#include "core/helper/json_writer.h"
#include "core/helper/transcription.h"
#include "core/index/name_index_state.h"

namespace quendral::helper {

// The name index's state by its name. Read from its name, or from its
// position 0–2.
std::string_view name_index_state_name(NameIndexState state);

// The document server's state.
struct TikaState {
  enum class Kind : std::uint8_t { pulling, ready, no_runtime, failed };
  Kind kind = Kind::ready;
  std::string text;  // pulling: the progress line; failed: why
  bool operator==(const TikaState&) const = default;
};

// Why the built-in meaning model runs on the processor.
struct Fallback {
  enum class Why : std::uint8_t { chosen, no_metal, load, probe, slower, failed };
  Why why = Why::chosen;
  std::string text;  // no_metal, load, failed
  float score = 0;   // probe: the score; slower: the measure
  bool operator==(const Fallback&) const = default;
};

// Where the built-in meaning model runs.
struct Runs {
  bool metal = false;
  float faster = 0;  // the GPU's speed over the processor's
  std::optional<Fallback> cpu_why;
  bool operator==(const Runs&) const = default;
};

// One folder whose files are read, with what the store holds below it.
struct RootSummary {
  std::filesystem::path folder;
  std::optional<std::filesystem::path> on_disk;  // none: no folder there
  std::uint64_t bytes = 0;
  std::uint64_t files = 0;
  bool operator==(const RootSummary&) const = default;
};

// An outside program and whether it is found.
struct ToolFound {
  std::string name;
  bool found = false;
  bool operator==(const ToolFound&) const = default;
};

// A cloud-storage folder among the indexed places.
struct CloudFolder {
  std::string service;
  std::filesystem::path folder;
  bool operator==(const CloudFolder&) const = default;
};

// The built-in chat model the helper has loaded, with the chat engine's flag.
struct ChatLoaded {
  std::string id;
  bool flag = false;
  bool operator==(const ChatLoaded&) const = default;
};

// What a helper read of config.toml when it started: the mark of the
// file's path and the mark of the settings it took from it.
struct SettingsRead {
  std::string file;
  std::string mark;
  bool operator==(const SettingsRead&) const = default;
};

// The written names of a document server's state and of a fallback's
// reason ("no_runtime", "chosen" …).
std::string_view tika_state_name(TikaState::Kind kind);
std::string_view fallback_why_name(Fallback::Why why);

struct Status {
  NameIndexState state = NameIndexState::building;
  std::uint64_t len = 0;  // names in the name index
  std::uint64_t texts = 0;
  std::uint64_t pending = 0;
  std::uint64_t bytes = 0;  // the search store's size
  bool meaning = false;
  std::uint64_t meaning_pending = 0;
  std::uint64_t meaning_done = 0;
  std::uint64_t meaning_changing = 0;
  std::uint64_t meaning_passages = 0;
  std::uint64_t meaning_renewing = 0;
  std::uint64_t meaning_ms_per_passage = 0;
  std::string meaning_engine;
  std::optional<std::string> meaning_error;
  std::optional<Runs> meaning_runs;
  std::optional<ChatLoaded> chat_loaded;
  std::optional<std::string> error;  // why the reading of texts stopped
  bool paused = false;               // on battery
  std::vector<RootSummary> roots;
  std::vector<ToolFound> tools;
  std::vector<CloudFolder> clouds;
  std::optional<TikaState> tika;
  std::optional<TranscriptionStatus> transcripts;
  std::optional<std::string> outdated;  // a newer helper's version that this program cannot use
  // The folders of the name index past its share of inotify watches, and
  // how many seconds their changes may take to be found (the time between
  // two listings of them); 0 and 0 while every folder is watched.
  std::uint64_t unwatched = 0;
  std::uint64_t late = 0;
  // What the helper read of config.toml at its start (served_settings.h);
  // none from a helper that gives none.
  std::optional<SettingsRead> settings;
  bool operator==(const Status&) const = default;
};

// The members, in order, into the reply object. A speed factor or a
// fallback's number that is not finite is written as 0: null would make the
// whole status unreadable.
Result<void> write_status_members(JsonWriter& w, const Status& status);
// From the reply object itself: "state" and "len" are required, every other
// member takes its default when absent; null only where a member is optional.
Result<Status> read_status(const JsonValue& v);

Result<NameIndexState> read_name_index_state(const JsonValue& v);
Result<TikaState> read_tika_state(const JsonValue& v);
Result<Fallback> read_fallback(const JsonValue& v);
Result<Runs> read_runs(const JsonValue& v);
Result<SettingsRead> read_settings_read(const JsonValue& v);

}  // namespace quendral::helper

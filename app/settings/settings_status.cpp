/*
 * Turns the search settings and a helper status into finished rows of text, and separately works
 * out which hosts a configuration can contact and which setting changes reach a given Find level.
 * settings_status_lines calls one builder per row; each starts from status_line, and a feature
 * that is switched off leaves early through off_line. The builders pick wording, problem flag and
 * next step from their arguments alone and keep no state between calls. Callbacks in StatusWords
 * and OutboundProbes are optional, so each is tested before use, because calling an empty
 * std::function throws. The meaning row, the Ask row and the privacy list all take the server from
 * server_address, so they agree on it.
 */
#include "app/settings/settings_status.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "core/base/utf8.h"
#include "core/config/pinned_images.h"
#include "core/config/preview_config.h"
#include "core/config/server_address.h"
#include "core/i18n/grouped_count.h"
#include "core/i18n/tr.h"
#include "core/i18n/size_text.h"
#include "core/tools/container_images.h"
#include "core/tools/image_reference.h"
#include "core/base/trim.h"

namespace quendral {
namespace {

// Texts whose wording belongs to other parts of the program (where meaning
// runs, rough times, durations, built-in model names). Used only when the
// caller does not pass those parts' own wordings.
constexpr std::string_view kOnCpuKey = "meaning.on_cpu";
constexpr std::string_view kMomentKey = "search.meaning_change_moment";
constexpr std::string_view kMinutesKey = "search.meaning_change_minutes";
constexpr std::string_view kHoursKey = "search.meaning_change_hours";
constexpr std::string_view kDurationHoursKey = "whisper.hours";
constexpr std::string_view kDurationMinutesKey = "whisper.minutes";
constexpr std::string_view kDurationSecondsKey = "whisper.seconds";
constexpr std::string_view kBuiltinNameKey = "ask.builtin_name";

// Where the privacy list says things go.
constexpr std::string_view kUpdateEndpoint = "https://api.github.com/repos/quendral/quendral/releases/latest";
constexpr std::string_view kModelHub = "huggingface.co";
constexpr std::string_view kVirusDatabase = "database.clamav.net";
constexpr std::string_view kLocalModelServer = "http://localhost:11434";

// `name` is compared with the ask_model setting; `display` is shown only when the caller supplies
// no builtin_model_row.
struct BuiltinChat {
  std::string_view name;
  std::string_view display;
};
// Membership here is what makes a chat model built in; the "builtin:" prefix alone is not
// examined. Another non-empty ask_model is treated as a model on the configured server, both in
// the Ask row and in the privacy list.
constexpr BuiltinChat kBuiltinChats[] = {
    {"builtin:qwen3-1.7b", "Qwen3 1.7B"},
    {"builtin:qwen3-4b", "Qwen3 4B Instruct"},
    {"builtin:qwen3-14b", "Qwen3 14B"},
};

// Matches the whole name and returns null for anything else, including an empty setting. The
// pointer leads into the constant table, so it stays valid and the caller owns nothing.
const BuiltinChat* builtin_chat(std::string_view model) {
  for (const BuiltinChat& c : kBuiltinChats)
    if (c.name == model) return &c;
  return nullptr;
}

// The image of a built-in tool, without its digest; the built-in image by
// tag while none is pinned.
std::string default_image_text(const std::string& key) {
  const PreviewConfig defaults = default_preview_config();
  auto it = defaults.images.find(key);
  if (it == defaults.images.end()) return std::string(builtin_image_tag(key));
  return std::string(image_ref_without_digest(it->second));
}

// The fallback changes unit at 90 minutes, not at 60, so that rounding to whole hours stays
// tolerable: 5399 s gives 90 minutes, while 5400 s is 1.5 hours and lround takes it to 2. Below 60
// s no number is shown.
std::string time_estimate(const StatusWords& words, double seconds) {
  if (words.time_estimate) return words.time_estimate(seconds);
  if (seconds < 60) return tr(kMomentKey);
  if (seconds < 5400) return tr_plural(kMinutesKey, static_cast<std::uint64_t>(std::lround(seconds / 60)));
  return tr_plural(kHoursKey, static_cast<std::uint64_t>(std::lround(seconds / 3600)));
}

// The fallback joins the non-zero units with spaces: 3725 s gives 1 hour, 2 minutes and 5 seconds,
// and 7205 s gives 2 hours and 5 seconds without a minutes part.
std::string duration(const StatusWords& words, std::uint64_t seconds) {
  if (words.duration) return words.duration(seconds);
  std::string out;
  auto add = [&](std::string_view key, std::uint64_t n) {
    if (!out.empty()) out += ' ';
    out += tr_plural(key, n);
  };
  if (seconds >= 3600) add(kDurationHoursKey, seconds / 3600);
  if (seconds % 3600 >= 60) add(kDurationMinutesKey, seconds % 3600 / 60);
  // Zero seconds is spelled out when the whole duration is zero; otherwise the result would be an
  // empty string.
  if (seconds % 60 || seconds == 0) add(kDurationSecondsKey, seconds % 60);
  return out;
}

// The callback receives the stored name, from which it makes its own wording; the plain form uses
// the display name.
std::string builtin_row(const StatusWords& words, const BuiltinChat& chat) {
  if (words.builtin_model_row) return words.builtin_model_row(chat.name);
  return tr(kBuiltinNameKey, {{"model", std::string(chat.display)}});
}

std::string on_cpu(const StatusWords& words) { return words.on_cpu ? words.on_cpu() : tr(kOnCpuKey); }

// The last component of a path, bad bytes shown as U+FFFD.
std::string file_name_text(const std::string& path) {
  // Trailing slashes go first, otherwise the part after the last slash would be empty: "/a/b/"
  // gives "b". A path of slashes alone gives an empty name.
  std::string_view p = path;
  while (!p.empty() && p.back() == '/') p.remove_suffix(1);
  std::size_t slash = p.rfind('/');
  std::string_view name = slash == std::string_view::npos ? p : p.substr(slash + 1);
  return to_valid_utf8(name);
}

// An empty setting stands for the default model; this gives the name to show for it and does not
// change the configuration.
std::string meaning_model(const SearchConfig& s) { return s.meaning_model.empty() ? "bge-m3" : s.meaning_model; }

// The order of the list is the priority: the first entry about the wanted topic wins and later
// ones are not shown. `about_ask` false selects advice about search by meaning.
std::optional<SpeedAdvice> first_advice(const std::vector<SpeedAdvice>& advice, bool about_ask) {
  for (const SpeedAdvice& a : advice)
    if (a.about_ask == about_ask) return a;
  return std::nullopt;
}

// Everything not set here keeps its default, so a new line has no detail, step, progress or advice
// and is not marked as a problem. Builders only add what differs.
StatusLine status_line(StatusLineKind kind, std::string label) {
  StatusLine line;
  line.kind = kind;
  line.label = std::move(label);
  return line;
}

// The line of a feature that is turned off: why, and the step that turns it on.
StatusLine off_line(StatusLine line, std::string detail, SettingsStep step) {
  line.text = tr("settings.status.off");
  line.detail = std::move(detail);
  line.step = step;
  return line;
}

StatusLine names_line(const HelperStatus& st) {
  StatusLine line = status_line(StatusLineKind::names, tr("settings.status.names"));
  // Only `ready` gets the finished wording; `stale` is shown the same way as `building`.
  line.text = st.state == IndexState::ready ? tr("settings.status.names_ready", {{"n", format_count(st.len)}})
                                            : tr("settings.status.names_building", {{"n", format_count(st.len)}});
  return line;
}

// The checks run from the outermost cause inwards: switched off, then helper not running, then the
// helper's own counts. The counts come from the helper, so they are not shown when it is not
// running.
StatusLine words_line(const SearchConfig& s, const HelperStatus& st, bool running) {
  StatusLine line = status_line(StatusLineKind::words, tr("settings.status.text"));
  if (!s.text) return off_line(std::move(line), tr("settings.status.text_off"), SettingsStep::turn_on);
  if (!running) {
    line.text = tr("settings.status.not_running");
    line.detail = tr("settings.status.text_no_helper");
    line.problem = true;
    line.step = SettingsStep::start;
    return line;
  }
  line.text = tr("settings.status.text_ready", {{"texts", format_count(st.texts)},
                                                {"pending", format_count(st.pending)},
                                                {"size", format_size_with_units(st.bytes)}});
  // An error takes precedence over a pause, since there is room for one detail. Neither returns
  // early, so the step below is still offered.
  if (st.error) {
    line.detail = tr("settings.status.text_error", {{"why", *st.error}});
    line.problem = true;
  } else if (st.paused) {
    line.detail = tr("settings.status.paused");
  }
  // Reading now is offered only while something waits; with nothing pending the line has no step.
  if (st.pending > 0) line.step = SettingsStep::read_now;
  return line;
}

// Unlike the words row, this one does not ask whether the helper runs; it shows the counts as
// given. An error ends the row early, so progress, time left, advice and the bench step appear
// only without one.
StatusLine meaning_line(const SearchConfig& s, const HelperStatus& st, const std::vector<SpeedAdvice>& advice,
                        const StatusWords& words) {
  StatusLine line = status_line(StatusLineKind::meaning, tr("settings.status.meaning"));
  if (!s.meaning) return off_line(std::move(line), tr("settings.status.meaning_off"), SettingsStep::set_up);
  const std::string host(strip_url_scheme(server_address(s)));
  std::string by;
  if (s.meaning_engine == "builtin") {
    // The place reported by the helper wins; the CPU wording fills in while it has not reported
    // one.
    std::string where = st.meaning_runs ? *st.meaning_runs : on_cpu(words);
    by = tr("settings.status.builtin", {{"where", where}});
  } else {
    by = tr("settings.status.server", {{"model", meaning_model(s)}, {"host", host}});
  }
  // The total is derived, not reported: 300 done and 100 pending show as 300 of 400, and the same
  // total ends the progress pair.
  const std::uint64_t total = st.meaning_pending + st.meaning_done;
  line.text = tr("settings.status.meaning_ready",
                 {{"done", format_count(st.meaning_done)}, {"total", format_count(total)}, {"by", by}});
  if (st.meaning_error) {
    // The lowered copy serves only the search for words below, so "Connection refused" and
    // "connection refused" match alike. The detail quotes the original text.
    std::string lowered = *st.meaning_error;
    // The parameter is unsigned char because passing a negative char to tolower is undefined, and
    // error texts may contain bytes above 127.
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Errors that look like an unreachable server name the host instead of quoting the raw
    // message; other errors are quoted as they are. Both send the user to the set-up step.
    bool down = false;
    for (std::string_view w : {"connection refused", "connect", "dns", "timed out", "unreachable"})
      down = down || lowered.find(w) != std::string::npos;
    line.detail = down ? tr("settings.status.down", {{"host", host}})
                       : tr("settings.status.failed", {{"why", *st.meaning_error}});
    line.problem = true;
    line.step = SettingsStep::set_up;
    return line;
  }
  if (st.meaning_pending > 0) {
    line.progress = std::make_pair(st.meaning_done, total);
    // Zero means no speed is known yet; then progress is shown without a time.
    if (st.meaning_ms_per_passage > 0) {
      // Passages per finished item so far, taken as the average for the waiting ones. Before the
      // first item is done the ratio is 1, which also avoids dividing by zero.
      double r = st.meaning_done == 0
                     ? 1.0
                     : static_cast<double>(st.meaning_passages) / static_cast<double>(st.meaning_done);
      // With 50 ms per passage, 2000 items pending and 300 passages in 100 finished items, the
      // ratio is 3 and the result is 50 * 2000 * 3 / 1000 = 300 s, shown as 5 minutes by the
      // fallback wording.
      double seconds = static_cast<double>(st.meaning_ms_per_passage) * static_cast<double>(st.meaning_pending) *
                       r / 1000.0;
      line.detail = tr("settings.status.meaning_left", {{"time", time_estimate(words, seconds)}});
    }
  }
  // Kept apart from the pending block so that it also shows when nothing is pending; it is
  // appended to a time already in the detail instead of replacing it.
  if (st.meaning_changing > 0) {
    std::string c = tr_plural("settings.status.meaning_changing", st.meaning_changing);
    line.detail = line.detail ? *line.detail + " " + c : c;
  }
  line.advice = first_advice(advice, false);
  line.step = SettingsStep::bench;
  return line;
}

StatusLine ask_line(const SearchConfig& s, const std::vector<SpeedAdvice>& advice, const StatusWords& words) {
  StatusLine line = status_line(StatusLineKind::ask, tr("settings.status.ask"));
  // Ask depends on search by meaning, so that reason is given first even when no model is chosen
  // either. Both cases lead to the same set-up step.
  if (!s.meaning || s.ask_model.empty()) {
    std::string why = !s.meaning ? tr("settings.status.ask_needs_meaning") : tr("settings.status.ask_no_model");
    return off_line(std::move(line), std::move(why), SettingsStep::set_up);
  }
  // A built-in model has no host to name; any other model is shown with the server it is reached
  // through.
  if (const BuiltinChat* chat = builtin_chat(s.ask_model)) {
    line.text = builtin_row(words, *chat);
  } else {
    line.text = tr("settings.status.server",
                   {{"model", s.ask_model}, {"host", std::string(strip_url_scheme(server_address(s)))}});
  }
  line.step = SettingsStep::try_it;
  line.advice = first_advice(advice, true);
  return line;
}

// This row offers no step in any state. A running helper that has not reported on Tika yet looks
// the same as one that is not running.
StatusLine tika_line(const HelperStatus& st, bool running) {
  StatusLine line = status_line(StatusLineKind::tika, tr("settings.status.tika"));
  if (!running || !st.tika) {
    line.text = tr("settings.status.not_running");
    return line;
  }
  switch (st.tika->kind) {
    case TikaState::Kind::pulling:
      line.text = tr("settings.status.tika_pulling", {{"image", default_image_text("tika")}});
      // An empty progress text leaves the detail unset, so no blank detail is stored.
      if (!st.tika->text.empty()) line.detail = st.tika->text;
      break;
    case TikaState::Kind::ready: line.text = tr("settings.status.tika_ready"); break;
    case TikaState::Kind::no_runtime:
      line.text = tr("settings.status.off");
      line.detail = tr("settings.status.tika_no_runtime");
      line.problem = true;
      break;
    case TikaState::Kind::failed:
      line.text = tr("settings.status.off");
      line.detail = tr("settings.status.failed", {{"why", st.tika->text}});
      line.problem = true;
      break;
  }
  return line;
}

// The counts form the text in every reported state, and the state decides the detail. The steps
// are worked out afterwards, because they depend on the state and on the number waiting together.
StatusLine speech_line(const HelperStatus& st, bool running, const StatusWords& words) {
  StatusLine line = status_line(StatusLineKind::speech, tr("settings.status.whisper"));
  if (!running || !st.transcripts) {
    line.text = tr("settings.status.not_running");
    return line;
  }
  const TranscriptionStatus& t = *st.transcripts;
  line.text = tr("settings.status.whisper_counts", {{"done", format_count(t.done)}, {"waiting", format_count(t.waiting)}});
  using K = TranscriptionState::Kind;
  switch (t.state.kind) {
    case K::idle: break;
    case K::working: {
      // The current file and the time left are each optional, so the detail holds both, either one
      // or nothing. A time left of zero is dropped, as it would read as "0 seconds".
      std::vector<std::string> parts;
      if (t.current)
        parts.push_back(tr("settings.status.whisper_working", {{"name", file_name_text(t.current->path)},
                                                               {"percent", std::to_string(t.current->percent)}}));
      if (t.left && *t.left > 0) parts.push_back(tr("settings.status.whisper_left", {{"time", duration(words, *t.left)}}));
      if (!parts.empty()) line.detail = parts.size() == 2 ? parts[0] + " " + parts[1] : parts[0];
      break;
    }
    case K::paused: line.detail = tr("settings.status.whisper_paused"); break;
    case K::battery: line.detail = tr("settings.status.paused"); break;
    case K::downloading:
      line.detail = tr("settings.status.whisper_downloading", {{"done", format_size_with_units(t.state.done_bytes)},
                                                               {"total", format_size_with_units(t.state.total_bytes)}});
      // Here progress counts bytes of the download, not files as in the counts above.
      line.progress = std::make_pair(t.state.done_bytes, t.state.total_bytes);
      break;
    case K::pulling:
      line.detail =
          std::string(trim(tr("settings.status.tika_pulling", {{"image", default_image_text("whisper")}}) + " " + t.state.text));
      break;
    case K::failed:
      line.detail = tr("settings.status.failed", {{"why", t.state.text}});
      line.problem = true;
      break;
  }
  // Pausing or resuming goes first when the state allows it, and stopping is added only while
  // files wait. So working with 3 waiting gives pause and stop, idle with 3 waiting gives stop
  // alone, and idle with none gives no step.
  std::optional<SettingsStep> first;
  if (t.state.kind == K::working) first = SettingsStep::pause;
  if (t.state.kind == K::paused) first = SettingsStep::resume;
  if (t.waiting > 0) {
    if (first) {
      line.step = first;
      line.second_step = SettingsStep::stop_transcribing;
    } else {
      line.step = SettingsStep::stop_transcribing;
    }
  } else {
    line.step = first;
  }
  return line;
}

}  // namespace

// Gives a fixed, untranslated identifier, unlike the label and hint below. A value outside the
// enum falls back to "names".
std::string_view find_level_name(FindLevel level) {
  switch (level) {
    case FindLevel::names: return "names";
    case FindLevel::text: return "text";
    case FindLevel::meaning: return "meaning";
    case FindLevel::ask: return "ask";
  }
  return "names";
}

std::string find_level_label(FindLevel level) {
  switch (level) {
    case FindLevel::names: return tr("settings.level.names");
    case FindLevel::text: return tr("settings.level.text");
    case FindLevel::meaning: return tr("settings.level.meaning");
    case FindLevel::ask: return tr("settings.level.ask");
  }
  return {};
}

std::string find_level_hint(FindLevel level) {
  switch (level) {
    case FindLevel::names: return tr("settings.level.names.hint");
    case FindLevel::text: return tr("settings.level.text.hint");
    case FindLevel::meaning: return tr("settings.level.meaning.hint");
    case FindLevel::ask: return tr("settings.level.ask.hint");
  }
  return {};
}

std::string format_count(std::uint64_t n) { return grouped_count(n); }

// An explicit address wins for every engine. An empty result therefore means the "openai" engine
// without an address, and the local default must not be put in its place.
std::string server_address(const SearchConfig& search) {
  if (!search.meaning_url.empty()) return search.meaning_url;
  if (search.meaning_engine == "openai") return {};
  return std::string(kLocalModelServer);
}

// The first four rows are present even when their feature is off, so the user can turn it on from
// there. The Tika and speech rows depend on reading text, so turning that off hides them whatever
// their own settings say.
std::vector<StatusLine> settings_status_lines(const SearchConfig& search, const HelperStatus& status,
                                              bool helper_running, const std::vector<SpeedAdvice>& advice,
                                              const StatusWords& words) {
  std::vector<StatusLine> lines;
  lines.push_back(names_line(status));
  lines.push_back(words_line(search, status, helper_running));
  lines.push_back(meaning_line(search, status, advice, words));
  lines.push_back(ask_line(search, advice, words));
  if (search.text && search.tika) lines.push_back(tika_line(status, helper_running));
  if (search.text && search.whisper) lines.push_back(speech_line(status, helper_running, words));
  return lines;
}

// Built from settings and probes alone, without contacting anything. Where a probe is absent for a
// model download, the entry is listed: the list errs towards naming too much.
std::vector<OutboundEntry> privacy_out_list(const Config& config, const OutboundProbes& probes) {
  const SearchConfig& s = config.search;
  const PreviewConfig& p = config.preview;
  std::vector<OutboundEntry> out;
  auto add = [&](std::string what, std::string where, bool local = false) {
    out.push_back(OutboundEntry{std::move(what), std::move(where), local});
  };
  const std::string server = server_address(s);
  const std::string server_host(strip_url_scheme(server));
  if (config.check_updates) add(tr("settings.out.update"), std::string(strip_url_scheme(kUpdateEndpoint)));
  if (s.meaning && s.meaning_engine == "builtin") {
    // An absent probe yields false here, which keeps the download in the list; the chat model test
    // below is written the other way round for the same effect.
    bool complete = probes.builtin_model_complete && probes.builtin_model_complete();
    if (!complete) add(tr("settings.out.model"), std::string(kModelHub));
  } else if (s.meaning) {
    add(tr("settings.out.meaning"), server_host, is_local_server(server));
  }
  const bool builtin_ask = builtin_chat(s.ask_model) != nullptr;
  if (builtin_ask) {
    bool missing = !probes.chat_model_missing || probes.chat_model_missing(s.ask_model);
    if (missing) add(tr("settings.out.chat_model"), std::string(kModelHub));
  }
  // Built-in chat models are excluded because they have no server; their only entry is the
  // download above.
  if (s.meaning && !s.ask_model.empty() && !builtin_ask)
    add(tr("settings.out.ask"), server_host, is_local_server(server));
  if (s.cloud == "all" || !s.cloud_read.empty()) add(tr("settings.out.cloud"), tr("settings.out.cloud_where"));
  if (s.text && s.whisper) {
    add(tr("settings.out.whisper"), std::string(kModelHub));
    // No probe and a probe that returns nothing both mean no image entry; the model download is
    // listed either way.
    std::optional<std::string> image = probes.whisper_image ? probes.whisper_image(config) : std::nullopt;
    if (image) add(tr("settings.out.whisper_image"), image_registry(*image));
  }
  if (s.text && s.tika && p.container != "off") {
    auto tika = p.images.find("tika");
    if (tika != p.images.end() && !tika->second.empty()) add(tr("settings.out.tika"), image_registry(tika->second));
  }
  // A set, so several images from one registry name it once, and the joined text comes out in a
  // stable sorted order. All configured images count, the Tika one included.
  std::set<std::string> registries;
  for (const auto& [key, image] : p.images)
    if (!image.empty()) registries.insert(image_registry(image));
  // Tool images need a registry only if containers are allowed and local tools are not preferred;
  // without a non-empty image there is no host to list.
  if (p.prefer != "local" && p.container != "off" && !registries.empty()) {
    std::string where;
    for (const std::string& r : registries) {
      if (!where.empty()) where += ", ";
      where += r;
    }
    std::string what = p.image_updates == "weekly"    ? tr("settings.out.images_weekly")
                       : p.image_updates == "monthly" ? tr("settings.out.images_monthly")
                                                      : tr("settings.out.images");
    add(std::move(what), std::move(where));
  }
  if (p.virus_scan) add(tr("settings.out.viruses"), std::string(kVirusDatabase));
  return out;
}

// Returns the changes without applying them. No value means the level cannot be reached yet, which
// differs from a set of changes.
std::optional<SettingChanges> model_roles(FindLevel level, const SearchConfig& search, bool builtin_ready) {
  // Only the built-in engine has to be ready on this machine; with another engine the flag is
  // ignored.
  const bool blocked = search.meaning_engine == "builtin" && !builtin_ready;
  SettingChanges changes;
  switch (level) {
    case FindLevel::names:
      // The chosen chat model is left alone here and for `text`; ask_line shows Ask as off without
      // search by meaning, so the choice survives for a later return to Ask.
      changes = {{"search_text", false}, {"search_meaning", false}};
      break;
    case FindLevel::text:
      changes = {{"search_text", true}, {"search_meaning", false}};
      break;
    case FindLevel::meaning:
      if (blocked) return std::nullopt;
      changes = {{"search_text", true}, {"search_meaning", true}};
      // With meaning on, a remaining chat model would put Find at the Ask level, so it is cleared.
      // An already empty setting adds no change.
      if (!search.ask_model.empty()) changes.emplace("ask_model", std::string());
      break;
    case FindLevel::ask:
      // No model is picked here: Ask needs one chosen beforehand, and the caller gets nothing
      // until there is one.
      if (blocked || search.ask_model.empty()) return std::nullopt;
      changes = {{"search_text", true}, {"search_meaning", true}};
      break;
  }
  return changes;
}

}  // namespace quendral

/*
 * Turns the helper's Status into JSON members and back. Writing goes member by member straight
 * into a JsonWriter; reading starts from a parsed JsonValue and goes through read_record, which
 * calls back with the number of a key in a table. Enum values travel as names, looked up by
 * position in three arrays. Writers and readers share no description of the layout beyond those
 * arrays, so a change of key, tuple order or detail in one must be made in the other too.
 */
#include "core/helper/index_status.h"

#include <array>
#include <cmath>

#include "core/helper/record_reader.h"
#include "core/helper/value_set_forms.h"

namespace quendral::helper {

namespace {

// In these three arrays a name's position is the value of its enumerator, used by casts in both
// directions. Their order must therefore follow the enums, and renaming an entry changes what is
// sent.
constexpr std::array<std::string_view, 3> kIndexStateNames = {"stale", "building", "ready"};
constexpr std::array<std::string_view, 4> kTikaNames = {"pulling", "ready", "no_runtime", "failed"};
constexpr std::array<std::string_view, 6> kWhyNames = {"chosen", "no_metal", "load", "probe", "slower", "failed"};

// A required float that cannot travel as a number travels as 0.
float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0f; }

// Writes an object with "why" and, except for chosen, a "detail". The detail is a number for probe
// and slower and text for no_metal, load and failed, which fall to the default branch.
// read_fallback makes the same split.
void write_fallback(JsonWriter& w, const Fallback& f) {
  w.begin_object();
  w.key("why");
  w.string(kWhyNames[static_cast<std::size_t>(f.why)]);
  switch (f.why) {
    case Fallback::Why::chosen: break;
    case Fallback::Why::probe:
    case Fallback::Why::slower:
      w.key("detail");
      // A score that is not finite arrives as 0, which the reader cannot tell from a real 0.
      w.f32(finite_or_zero(f.score));
      break;
    default:
      w.key("detail");
      w.string(f.text);
  }
  w.end_object();
}

// No runs at all become null. Within the object cpu_why is written even when there is none, as
// null, so the three members are there in either case.
void write_runs(JsonWriter& w, const std::optional<Runs>& runs) {
  if (!runs) return w.null();
  w.begin_object();
  w.key("metal");
  w.boolean(runs->metal);
  w.key("faster");
  w.f32(finite_or_zero(runs->faster));
  w.key("cpu_why");
  if (runs->cpu_why)
    write_fallback(w, *runs->cpu_why);
  else
    w.null();
  w.end_object();
}

// Has two shapes: pulling and failed become an object with one member, such as {"failed": text},
// while ready and no_runtime are the bare name. read_tika_state chooses by the same two kinds.
void write_tika(JsonWriter& w, const std::optional<TikaState>& tika) {
  if (!tika) return w.null();
  const std::string_view name = kTikaNames[static_cast<std::size_t>(tika->kind)];
  if (tika->kind == TikaState::Kind::pulling || tika->kind == TikaState::Kind::failed) {
    w.begin_object();
    w.key(name);
    w.string(tika->text);
    w.end_object();
  } else {
    w.string(name);
  }
}

// Reads the pair [id, flag] that write_status_members puts under "chat_loaded". Position alone
// tells the elements apart, so the order here must match the writer's.
Result<ChatLoaded> read_chat_loaded(const JsonValue& v) {
  auto t = read_tuple(v, 2);
  if (!t) return std::move(t).error();
  ChatLoaded c;
  if (auto r = put(c.id, read_text((*t)[0])); !r) return std::move(r).error();
  if (auto r = put(c.flag, read_bool((*t)[1])); !r) return std::move(r).error();
  return c;
}

// Reads [folder, on_disk, [bytes, files]], where on_disk may be null. With [2048, 3] as the inner
// pair, bytes is 2048 and files is 3; swapping the two would go unnoticed, as both are plain
// integers.
Result<RootSummary> read_root(const JsonValue& v) {
  auto t = read_tuple(v, 3);
  if (!t) return std::move(t).error();
  RootSummary root;
  if (auto r = put(root.folder, read_path((*t)[0])); !r) return std::move(r).error();
  if (auto r = put(root.on_disk, read_optional((*t)[1], read_path)); !r) return std::move(r).error();
  auto sizes = read_tuple((*t)[2], 2);
  if (!sizes) return std::move(sizes).error();
  if (auto r = put(root.bytes, read_u64((*sizes)[0])); !r) return std::move(r).error();
  if (auto r = put(root.files, read_u64((*sizes)[1])); !r) return std::move(r).error();
  return root;
}

Result<ToolFound> read_tool(const JsonValue& v) {
  auto t = read_tuple(v, 2);
  if (!t) return std::move(t).error();
  ToolFound tool;
  if (auto r = put(tool.name, read_text((*t)[0])); !r) return std::move(r).error();
  if (auto r = put(tool.found, read_bool((*t)[1])); !r) return std::move(r).error();
  return tool;
}

// The service is text but the folder is read as a path, matching w.path on the writing side.
Result<CloudFolder> read_cloud(const JsonValue& v) {
  auto t = read_tuple(v, 2);
  if (!t) return std::move(t).error();
  CloudFolder cloud;
  if (auto r = put(cloud.service, read_text((*t)[0])); !r) return std::move(r).error();
  if (auto r = put(cloud.folder, read_path((*t)[1])); !r) return std::move(r).error();
  return cloud;
}

}  // namespace

// The value indexes the array with no range check, so it must be a declared enumerator; the two
// functions below rely on the same.
std::string_view tika_state_name(TikaState::Kind kind) { return kTikaNames[static_cast<std::size_t>(kind)]; }

std::string_view fallback_why_name(Fallback::Why why) { return kWhyNames[static_cast<std::size_t>(why)]; }

std::string_view name_index_state_name(NameIndexState state) {
  return kIndexStateNames[static_cast<std::size_t>(state)];
}

// Writes members only: the caller opens the object before and closes it after. A path that cannot
// be written ends the function at once, possibly with arrays still open, so after an error the
// output is incomplete and must not be sent.
Result<void> write_status_members(JsonWriter& w, const Status& s) {
  w.key("state");
  w.string(name_index_state_name(s.state));
  w.key("len");
  w.number(s.len);
  w.key("texts");
  w.number(s.texts);
  w.key("pending");
  w.number(s.pending);
  w.key("bytes");
  w.number(s.bytes);
  w.key("meaning");
  w.boolean(s.meaning);
  w.key("meaning_pending");
  w.number(s.meaning_pending);
  w.key("meaning_done");
  w.number(s.meaning_done);
  w.key("meaning_changing");
  w.number(s.meaning_changing);
  w.key("meaning_passages");
  w.number(s.meaning_passages);
  w.key("meaning_renewing");
  w.number(s.meaning_renewing);
  w.key("meaning_ms_per_passage");
  w.number(s.meaning_ms_per_passage);
  w.key("meaning_engine");
  w.string(s.meaning_engine);
  w.key("meaning_error");
  w.string_or_null(s.meaning_error);
  w.key("meaning_runs");
  write_runs(w, s.meaning_runs);
  w.key("chat_loaded");
  if (s.chat_loaded) {
    w.begin_array();
    w.string(s.chat_loaded->id);
    w.boolean(s.chat_loaded->flag);
    w.end_array();
  } else {
    w.null();
  }
  w.key("error");
  w.string_or_null(s.error);
  w.key("paused");
  w.boolean(s.paused);
  w.key("roots");
  w.begin_array();
  for (const RootSummary& root : s.roots) {
    w.begin_array();
    if (auto r = w.path(root.folder); !r) return r;
    // A missing on_disk still takes its place as null, because the reader expects three elements.
    if (root.on_disk) {
      if (auto r = w.path(*root.on_disk); !r) return r;
    } else {
      w.null();
    }
    w.begin_array();
    w.number(root.bytes);
    w.number(root.files);
    w.end_array();
    w.end_array();
  }
  w.end_array();
  w.key("tools");
  w.begin_array();
  for (const ToolFound& tool : s.tools) {
    w.begin_array();
    w.string(tool.name);
    w.boolean(tool.found);
    w.end_array();
  }
  w.end_array();
  w.key("clouds");
  w.begin_array();
  for (const CloudFolder& cloud : s.clouds) {
    w.begin_array();
    w.string(cloud.service);
    if (auto r = w.path(cloud.folder); !r) return r;
    w.end_array();
  }
  w.end_array();
  w.key("tika");
  write_tika(w, s.tika);
  w.key("transcripts");
  if (auto r = write_transcription_status(w, s.transcripts); !r) return r;
  w.key("outdated");
  w.string_or_null(s.outdated);
  // Written only while some folders are not watched: a status without them
  // reads as every folder watched, also by an older program.
  if (s.unwatched != 0 || s.late != 0) {
    // Both are written when either is nonzero: with unwatched 0 and late 2, both keys appear.
    w.key("unwatched");
    w.number(s.unwatched);
    w.key("late");
    w.number(s.late);
  }
  // Left out altogether when absent, unlike the optional members above, which are written as null.
  if (s.settings) {
    w.key("settings");
    w.begin_object();
    w.key("file");
    w.string(s.settings->file);
    w.key("mark");
    w.string(s.settings->mark);
    w.end_object();
  }
  return {};
}

// Starts from a default Status and fills in what arrives, so a member whose key is absent keeps
// its default. On an error the partly filled value is dropped and only the error is returned.
Result<Status> read_status(const JsonValue& v) {
  // A key's position here is its case number in the switch below: "state" is 0, "chat_loaded" 15
  // and "settings" 26, which the default branch takes. Inserting a key in the middle shifts the
  // cases after it; adding one at the end means giving "settings" a case of its own first.
  static constexpr RecordKey kKeys[] = {
      {"state", true},     {"len", true},        {"texts"},           {"pending"},          {"bytes"},
      {"meaning"},         {"meaning_pending"},  {"meaning_done"},    {"meaning_changing"}, {"meaning_passages"},
      {"meaning_renewing"}, {"meaning_ms_per_passage"}, {"meaning_engine"}, {"meaning_error"}, {"meaning_runs"},
      {"chat_loaded"},     {"error"},            {"paused"},          {"roots"},            {"tools"},
      {"clouds"},          {"tika"},             {"transcripts"},     {"outdated"},         {"unwatched"},
      {"late"},            {"settings"}};
  Status s;
  // Each case passes a reader's result through put, which stores the value in its member or hands
  // back the error.
  auto r = read_record(v, "struct Status", kKeys, [&](std::size_t key, const JsonValue& x) -> Result<void> {
    switch (key) {
      case 0: return put(s.state, read_name_index_state(x));
      case 1: return put(s.len, read_u64(x));
      case 2: return put(s.texts, read_u64(x));
      case 3: return put(s.pending, read_u64(x));
      case 4: return put(s.bytes, read_u64(x));
      case 5: return put(s.meaning, read_bool(x));
      case 6: return put(s.meaning_pending, read_u64(x));
      case 7: return put(s.meaning_done, read_u64(x));
      case 8: return put(s.meaning_changing, read_u64(x));
      case 9: return put(s.meaning_passages, read_u64(x));
      case 10: return put(s.meaning_renewing, read_u64(x));
      case 11: return put(s.meaning_ms_per_passage, read_u64(x));
      case 12: return put(s.meaning_engine, read_text(x));
      case 13: return put(s.meaning_error, read_optional(x, read_text));
      case 14: return put(s.meaning_runs, read_optional(x, read_runs));
      case 15: return put(s.chat_loaded, read_optional(x, read_chat_loaded));
      case 16: return put(s.error, read_optional(x, read_text));
      case 17: return put(s.paused, read_bool(x));
      case 18: return put(s.roots, read_list(x, read_root));
      case 19: return put(s.tools, read_list(x, read_tool));
      case 20: return put(s.clouds, read_list(x, read_cloud));
      case 21: return put(s.tika, read_optional(x, read_tika_state));
      case 22: return put(s.transcripts, read_transcription_status(x));
      case 23: return put(s.outdated, read_optional(x, read_text));
      case 24: return put(s.unwatched, read_u64(x));
      case 25: return put(s.late, read_u64(x));
      default: return put(s.settings, read_optional(x, read_settings_read));
    }
  });
  if (!r) return std::move(r).error();
  return s;
}

Result<NameIndexState> read_name_index_state(const JsonValue& v) {
  // Also taken as its position in the set.
  if (v.kind == JsonValue::Kind::unsigned_integer || v.kind == JsonValue::Kind::negative_integer) {
    // The range is tested before the cast: 1 gives building, while 3 and -1 are refused. The bound
    // in the message is fixed text and has to be changed along with the array.
    if (v.kind == JsonValue::Kind::negative_integer || v.unsigned_value >= kIndexStateNames.size())
      return decode_error("invalid value: " + describe(v) + ", expected variant index 0 <= i < 3");
    return static_cast<NameIndexState>(v.unsigned_value);
  }
  if (v.kind != JsonValue::Kind::string && v.kind != JsonValue::Kind::object)
    return invalid_type(v, "variant identifier");
  // The name is looked up first; check_plain then deals with anything that came along with it,
  // since a state has no detail.
  auto m = read_name_keyed(v, kIndexStateNames, "variant identifier");
  if (!m) return std::move(m).error();
  if (auto r = check_plain(*m, "unit variant IndexState::" + std::string(kIndexStateNames[m->index])); !r)
    return std::move(r).error();
  return static_cast<NameIndexState>(m->index);
}

Result<TikaState> read_tika_state(const JsonValue& v) {
  auto m = read_name_keyed(v, kTikaNames, "enum TikaState");
  if (!m) return std::move(m).error();
  TikaState tika;
  tika.kind = static_cast<TikaState::Kind>(m->index);
  const std::string variant = "TikaState::" + std::string(kTikaNames[m->index]);
  // The kind must be known before the rest is read, as it decides whether a text is required or
  // the name has to stand alone.
  if (tika.kind == TikaState::Kind::pulling || tika.kind == TikaState::Kind::failed) {
    auto d = required_detail(*m, "newtype variant " + variant);
    if (!d) return std::move(d).error();
    if (auto r = put(tika.text, read_text(**d)); !r) return std::move(r).error();
  } else if (auto r = check_plain(*m, "unit variant " + variant); !r) {
    return std::move(r).error();
  }
  return tika;
}

// Finds the reason from "why" first, then reads the detail in the type that reason calls for. The
// reason also goes into the error wording, so a failure names the variant concerned.
Result<Fallback> read_fallback(const JsonValue& v) {
  auto m = read_tag_and_detail(v, "why", kWhyNames, "adjacently tagged enum Fallback");
  if (!m) return std::move(m).error();
  Fallback f;
  f.why = static_cast<Fallback::Why>(m->index);
  const std::string variant = "Fallback::" + std::string(kWhyNames[m->index]);
  // The one reason without a detail returns here, so everything below can demand one.
  if (f.why == Fallback::Why::chosen) {
    if (auto r = check_plain(*m, "unit variant " + variant); !r) return std::move(r).error();
    return f;
  }
  auto d = required_detail(*m, "newtype variant " + variant);
  if (!d) return std::move(d).error();
  // These must be the reasons for which write_fallback writes a number; a reason missing here
  // would have its number read as text.
  if (f.why == Fallback::Why::probe || f.why == Fallback::Why::slower) {
    if (auto r = put(f.score, read_f32(**d)); !r) return std::move(r).error();
  } else if (auto r = put(f.text, read_text(**d)); !r) {
    return std::move(r).error();
  }
  return f;
}

// Key 2, cpu_why, falls to the default branch and may be null; its object is read by
// read_fallback.
Result<Runs> read_runs(const JsonValue& v) {
  static constexpr RecordKey kKeys[] = {{"metal", true}, {"faster", true}, {"cpu_why"}};
  Runs runs;
  auto r = read_record(v, "struct Runs", kKeys, [&](std::size_t key, const JsonValue& x) -> Result<void> {
    switch (key) {
      case 0: return put(runs.metal, read_bool(x));
      case 1: return put(runs.faster, read_f32(x));
      default: return put(runs.cpu_why, read_optional(x, read_fallback));
    }
  });
  if (!r) return std::move(r).error();
  return runs;
}

// The key's position picks the member: 0 is file and 1 is mark, so the table and the test below
// must keep the same order.
Result<SettingsRead> read_settings_read(const JsonValue& v) {
  static constexpr RecordKey kKeys[] = {{"file", true}, {"mark", true}};
  SettingsRead read;
  auto r = read_record(v, "struct SettingsRead", kKeys, [&](std::size_t key, const JsonValue& x) -> Result<void> {
    if (key == 0) return put(read.file, read_text(x));
    return put(read.mark, read_text(x));
  });
  if (!r) return std::move(r).error();
  return read;
}

}  // namespace quendral::helper

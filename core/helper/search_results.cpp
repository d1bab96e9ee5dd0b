/*
 * Writes and reads the JSON of search answers, from single hits up to whole `Results` and `Found`
 * values. The writers append to a `JsonWriter` whose enclosing object the caller opens and closes,
 * so the members of an answer can stand flat beside others. The readers mirror them from the
 * inside out: `read_found` calls `read_group`, which reads its list through `read_hit`. A hit's
 * path that is not UTF-8 is sent both as text and as exact bytes, and the bytes win on reading.
 */
#include "core/helper/search_results.h"

#include <array>

#include "core/base/base64.h"
#include "core/base/utf8.h"
#include "core/helper/record_reader.h"
#include "core/helper/value_set_forms.h"

namespace quendral::helper {

namespace {

// Cast to and from `Off::Reason` by position, so the order must match that enum.
constexpr std::array<std::string_view, 9> kOffNames = {
    "no_helper", "text_off", "not_read", "meaning_off", "meaning_error", "ask_needs_meaning", "ask_no_model",
    "ask_model", "no_answer"};

// Returns nothing because a hit cannot fail: a path that is not UTF-8 gets an extra member instead
// of an error.
void write_hit(JsonWriter& w, const Hit& hit) {
  w.begin_object();
  write_hit_path(w, hit.path.native());
  write_hit_details(w, hit.is_dir, hit.snippet, hit.similar);
  w.end_object();
}

Result<void> write_off(JsonWriter& w, const Off& off) {
  w.begin_object();
  w.key("off");
  w.string(off_name(off.reason));
  // Three reasons carry a detail, the others stand alone: {"off":"not_read","detail":"/data"}
  // against {"off":"text_off"}. `read_off` makes the same split, and the two must change together.
  switch (off.reason) {
    case Off::Reason::not_read:
      w.key("detail");
      // Unlike a hit's path, the folder has no member for raw bytes, so a failure here ends the
      // whole write.
      if (auto r = w.path(off.folder); !r) return r;
      break;
    case Off::Reason::meaning_error:
    case Off::Reason::ask_model:
      w.key("detail");
      w.string(off.text);
      break;
    default: break;
  }
  w.end_object();
  return {};
}

// The bytes of a hit's path that is not UTF-8.
Result<std::filesystem::path> read_path_bytes(const JsonValue& v) {
  if (v.kind != JsonValue::Kind::string) return invalid_type(v, "Base64 string");
  std::optional<std::string> bytes = decode_base64(v.text);
  if (!bytes) return decode_error("path_bytes is not standard Base64");
  // The decoded bytes become the path unchanged, with no UTF-8 check, since carrying bytes that
  // fail that check is what this member is for.
  return std::filesystem::path(std::move(*bytes));
}

}  // namespace

std::string_view off_name(Off::Reason reason) { return kOffNames[static_cast<std::size_t>(reason)]; }

// "path" is written in either case because `read_hit` requires it. For a path of the single byte
// 0xE9, which is not valid UTF-8, "path_bytes" follows with "6Q==".
void write_hit_path(JsonWriter& w, std::string_view bytes) {
  w.key("path");
  w.string(bytes);
  if (is_valid_utf8(bytes)) return;
  w.key("path_bytes");
  w.string(standard_base64(bytes));
}

void write_hit_details(JsonWriter& w, bool is_dir, const std::optional<std::string>& snippet,
                       std::optional<float> similar) {
  w.key("is_dir");
  w.boolean(is_dir);
  // Absence is shown by leaving the member out, not by null; a snippet that is present but empty
  // is still written.
  if (snippet) {
    w.key("snippet");
    w.string(*snippet);
  }
  if (similar) {
    w.key("similar");
    w.f32(*similar);
  }
}

Result<void> write_hits_field(JsonWriter& w, std::string_view name, std::span<const Hit> hits) {
  w.key(name);
  w.begin_array();
  for (const Hit& hit : hits) write_hit(w, hit);
  w.end_array();
  // No step above reports a failure; the `Result` lets callers chain this with the writers that
  // do.
  return {};
}

Result<void> write_group_field(JsonWriter& w, std::string_view name, const Group& group) {
  w.key(name);
  w.begin_object();
  if (auto r = write_hits_field(w, "hits", group.hits); !r) return r;
  w.key("total");
  // Taken from the group as stored, not counted from the hits just written.
  w.number(group.total);
  w.end_object();
  return {};
}

Result<void> write_off_reason(JsonWriter& w, std::span<const Off> reasons) {
  w.key("off");
  w.begin_array();
  for (const Off& off : reasons)
    if (auto r = write_off(w, off); !r) return r;
  w.end_array();
  return {};
}

Result<void> write_results_members(JsonWriter& w, const Results& results) {
  if (auto r = write_hits_field(w, "hits", results.hits); !r) return r;
  w.key("total");
  w.number(results.total);
  w.key("micros");
  w.number(results.micros);
  return {};
}

Result<void> write_found_members(JsonWriter& w, const Found& found) {
  if (auto r = write_group_field(w, "names", found.names); !r) return r;
  if (auto r = write_group_field(w, "in_files", found.in_files); !r) return r;
  if (auto r = write_group_field(w, "about", found.about); !r) return r;
  if (auto r = write_group_field(w, "history", found.history); !r) return r;
  if (auto r = write_off_reason(w, found.off); !r) return r;
  // Sent only when true, so its key in `read_found` has to stay optional.
  if (found.about_later) {
    w.key("about_later");
    w.boolean(true);
  }
  return {};
}

Result<Hit> read_hit(const JsonValue& v) {
  static constexpr RecordKey kKeys[] = {
      {"path", true}, {"is_dir", true}, {"snippet"}, {"similar"}, {"path_bytes"}};
  Hit hit;
  // Kept apart until the record is read, because members come in any order: written straight into
  // `hit.path`, the bytes would be lost whenever "path" came after them.
  std::optional<std::filesystem::path> bytes;
  auto r = read_record(v, "struct Hit", kKeys, [&](std::size_t key, const JsonValue& x) -> Result<void> {
    switch (key) {
      case 0: return put(hit.path, read_path(x));
      case 1: return put(hit.is_dir, read_bool(x));
      case 2: return put(hit.snippet, read_optional(x, read_text));
      case 3: return put(hit.similar, read_optional(x, read_f32));
      default: return put(bytes, read_path_bytes(x));
    }
  });
  if (!r) return std::move(r).error();
  if (bytes) hit.path = std::move(*bytes);
  return hit;
}

Result<std::vector<Hit>> read_hits(const JsonValue& v) { return read_list(v, read_hit); }

Result<Group> read_group(const JsonValue& v) {
  static constexpr RecordKey kKeys[] = {{"hits", true}, {"total", true}};
  Group group;
  auto r = read_record(v, "struct Group", kKeys, [&](std::size_t key, const JsonValue& x) -> Result<void> {
    if (key == 0) return put(group.hits, read_hits(x));
    return put(group.total, read_u64(x));
  });
  if (!r) return std::move(r).error();
  return group;
}

Result<Off> read_off(const JsonValue& v) {
  auto m = read_tag_and_detail(v, "off", kOffNames, "adjacently tagged enum Off");
  if (!m) return std::move(m).error();
  Off off = Off::of(static_cast<Off::Reason>(m->index));
  // The name handed to the detail checks below; index 2 gives "Off::not_read".
  const std::string variant = "Off::" + std::string(kOffNames[m->index]);
  switch (off.reason) {
    case Off::Reason::not_read: {
      auto d = required_detail(*m, "newtype variant " + variant);
      if (!d) return std::move(d).error();
      // The first dereference opens the `Result`, the second reaches the JSON value of the detail.
      if (auto r = put(off.folder, read_path(**d)); !r) return std::move(r).error();
      break;
    }
    case Off::Reason::meaning_error:
    case Off::Reason::ask_model: {
      auto d = required_detail(*m, "newtype variant " + variant);
      if (!d) return std::move(d).error();
      if (auto r = put(off.text, read_text(**d)); !r) return std::move(r).error();
      break;
    }
    // The six reasons without a detail go through `check_plain` instead of having one read.
    default:
      if (auto r = check_plain(*m, "unit variant " + variant); !r) return std::move(r).error();
  }
  return off;
}

Result<std::vector<Off>> read_off_list(const JsonValue& v) { return read_list(v, read_off); }

Result<Results> read_results(const JsonValue& v) {
  static constexpr RecordKey kKeys[] = {{"hits", true}, {"total", true}, {"micros", true}};
  Results results;
  auto r = read_record(v, "struct Results", kKeys, [&](std::size_t key, const JsonValue& x) -> Result<void> {
    switch (key) {
      case 0: return put(results.hits, read_hits(x));
      case 1: return put(results.total, read_u64(x));
      default: return put(results.micros, read_u64(x));
    }
  });
  if (!r) return std::move(r).error();
  return results;
}

Result<Found> read_found(const JsonValue& v) {
  // The four groups and "off" are required even when they hold nothing, matching
  // `write_found_members`, which writes all five each time.
  static constexpr RecordKey kKeys[] = {
      {"names", true}, {"in_files", true}, {"about", true}, {"history", true}, {"off", true}, {"about_later"}};
  Found found;
  auto r = read_record(v, "struct Found", kKeys, [&](std::size_t key, const JsonValue& x) -> Result<void> {
    switch (key) {
      case 0: return put(found.names, read_group(x));
      case 1: return put(found.in_files, read_group(x));
      case 2: return put(found.about, read_group(x));
      case 3: return put(found.history, read_group(x));
      case 4: return put(found.off, read_off_list(x));
      default: return put(found.about_later, read_bool(x));
    }
  });
  if (!r) return std::move(r).error();
  return found;
}

}  // namespace quendral::helper

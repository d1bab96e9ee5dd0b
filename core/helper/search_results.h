#pragma once
// The answers to the two searches: `Results` for a name search, `Found` for
// a find (four groups of hits and the reasons why a kind of search was not
// run or came back empty). Both stand flat in their reply object, after "re".

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"
#include "core/helper/json_value.h"
#include "core/helper/json_writer.h"

namespace quendral::helper {

struct Hit {
  // The path's bytes, also when they are not UTF-8 (a name found on disk).
  // A history hit: the repository, "@history", 12 characters of the commit.
  std::filesystem::path path;
  bool is_dir = false;
  // in_files and history: the excerpt, matched words between U+0001 and
  // U+0002; about: the passage that scored. Left out when none.
  std::optional<std::string> snippet;
  std::optional<float> similar;  // about: the passage's score, higher is closer
  bool operator==(const Hit&) const = default;
};

struct Group {
  std::vector<Hit> hits;
  std::uint64_t total = 0;  // counted before the hits were cut
  bool operator==(const Group&) const = default;
};

struct Results {
  std::vector<Hit> hits;
  std::uint64_t total = 0;
  std::uint64_t micros = 0;  // how long the name search took
  bool operator==(const Results&) const = default;
};

// Why a kind of search was not run or came back empty.
struct Off {
  enum class Reason : std::uint8_t {
    no_helper,
    text_off,
    not_read,       // carries the folder searched
    meaning_off,
    meaning_error,  // carries the meaning engine's error
    ask_needs_meaning,
    ask_no_model,
    ask_model,  // carries a note about Ask's chat model, shown as it stands
    // A helper runs but did not answer in time: the program's own answer
    // says so in place of what the helper would have searched. Never sent.
    no_answer,
  };
  Reason reason = Reason::no_helper;
  std::filesystem::path folder;  // not_read
  std::string text;              // meaning_error, ask_model

  static Off of(Reason r) {
    Off o;
    o.reason = r;
    return o;
  }
  static Off not_read(std::filesystem::path folder) {
    Off o = of(Reason::not_read);
    o.folder = std::move(folder);
    return o;
  }
  static Off meaning_error(std::string why) {
    Off o = of(Reason::meaning_error);
    o.text = std::move(why);
    return o;
  }
  static Off ask_model(std::string note) {
    Off o = of(Reason::ask_model);
    o.text = std::move(note);
    return o;
  }
  bool operator==(const Off&) const = default;
};

// The reason's name on the wire: "no_helper", "text_off", …
std::string_view off_name(Off::Reason reason);

struct Found {
  Group names;
  Group in_files;
  Group about;
  Group history;
  std::vector<Off> off;  // in the order the reasons arose
  // The names and words of a find that asked for the search by meaning
  // later: files about the words are still to be looked for. Written only
  // when set.
  bool about_later = false;
  bool operator==(const Found&) const = default;
};

// Writers: each appends its member to the object being written and fails
// only on a path that is not UTF-8 outside a hit, which abandons the whole
// message.
Result<void> write_hits_field(JsonWriter& w, std::string_view name, std::span<const Hit> hits);
// A hit's path, the first members of its object: "path", the path as text,
// and only when its bytes are not UTF-8 "path_bytes", those bytes in
// standard Base64. "path" then has U+FFFD for each broken sequence, which a
// reader that knows no "path_bytes" shows as it stands; the hit's reader
// takes the bytes as the path.
void write_hit_path(JsonWriter& w, std::string_view bytes);
// A hit's members after its path: whether it is a folder, its snippet and
// its score (the last two only when it has them); the object stays open.
void write_hit_details(JsonWriter& w, bool is_dir, const std::optional<std::string>& snippet,
                       std::optional<float> similar);
Result<void> write_group_field(JsonWriter& w, std::string_view name, const Group& group);
Result<void> write_off_reason(JsonWriter& w, std::span<const Off> reasons);
// The members of the record, in their order, into the reply object.
Result<void> write_results_members(JsonWriter& w, const Results& results);
Result<void> write_found_members(JsonWriter& w, const Found& found);

Result<Hit> read_hit(const JsonValue& v);
Result<std::vector<Hit>> read_hits(const JsonValue& v);
Result<Group> read_group(const JsonValue& v);
Result<Off> read_off(const JsonValue& v);
Result<std::vector<Off>> read_off_list(const JsonValue& v);
// From the reply object itself (members beside "re").
Result<Results> read_results(const JsonValue& v);
Result<Found> read_found(const JsonValue& v);

}  // namespace quendral::helper

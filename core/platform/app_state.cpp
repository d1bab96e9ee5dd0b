/*
 * Turns the bytes of a state file into an AppState and an AppState back into JSON text. Reading
 * builds the JSON value through a strict event parser that records repeated keys, refuses some of
 * those repeats, then starts from the default state and replaces the fields whose keys are
 * present. The session and the keys without a field of their own are kept as JSON text, so writing
 * parses them again before laying them out. A failure in either direction gives an error and no
 * partial result.
 */
#include "core/platform/app_state.h"

#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "core/base/try.h"

namespace quendral {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// Deeper nesting than this is refused, which also keeps the recursive
// writer of the JSON library far from the end of the stack.
constexpr std::size_t kMaxDepth = 128;

Error bad(Message why) { return Error::io(IoKind::InvalidInput, std::move(why)); }
Error bad(std::string_view what, const char* key) { return bad(Message(key, {{"what", std::string(what)}})); }

// Builds a JSON value like the library's own DOM parser, but remembers where
// a key was given twice (last one wins in the value) and refuses deep nesting.
class StrictDomBuilder {
 public:
  using Path = std::vector<std::string>;

  // The open frames hold raw pointers into this value, so it may be moved out only once the parse
  // is over.
  json root;
  std::vector<Path> duplicates;  // paths of keys given twice
  // Why the parse stopped, set by `parse_error` or `fail`; when it is empty, the caller falls back
  // to a general message.
  std::string error;

  bool null() { return value(json(nullptr)); }
  bool boolean(bool b) { return value(json(b)); }
  bool number_integer(json::number_integer_t n) { return value(json(n)); }
  bool number_unsigned(json::number_unsigned_t n) { return value(json(n)); }
  // Only the number is kept, not its spelling: 1.50 is written back as 1.5.
  bool number_float(json::number_float_t n, const json::string_t&) { return value(json(n)); }
  bool string(json::string_t& s) { return value(json(std::move(s))); }
  // JSON text has no binary values, but the library's event interface requires this callback.
  bool binary(json::binary_t&) { return fail("binary value"); }

  bool start_object(std::size_t) { return open(json::object()); }
  bool start_array(std::size_t) { return open(json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  // The parser reports a key only inside an object, so there is a top frame and it holds an
  // object. The search for the key must come before `operator[]`, which creates the member and
  // would make each key look repeated.
  bool key(json::string_t& k) {
    Frame& top = stack_.back();
    if (top.value->contains(k)) {
      Path p = current_path();
      p.push_back(k);
      duplicates.push_back(std::move(p));
    }
    top.pending_key = k;
    // Creates a null member or finds the earlier one, and keeps its address for the value that
    // follows. A repeated key therefore overwrites in place: {"a":1,"a":2} leaves 2.
    top.slot = &(*top.value)[k];
    return true;
  }

  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) {
    error = e.what();
    (void)position;
    // A false return from a callback ends the parse, and `sax_parse` then returns false as well.
    return false;
  }

  bool fail(std::string text) {
    error = std::move(text);
    return false;
  }

 private:
  struct Frame {
    // The container being filled, owned by `root` or by a container above it. An array may move
    // its elements when it grows, but it grows only after the child opened inside it has been
    // closed, so no open frame is left with a stale address.
    json* value;
    std::string token;        // its key or index in the parent
    std::string pending_key;  // objects: the key whose value comes next
    json* slot = nullptr;     // objects: where that value goes
  };

  // Places a value where the parser is; returns its address and its token.
  std::pair<json*, std::string> place(json&& v) {
    // Nothing is open yet, so this is the top-level value; it has no key or index, and its token
    // stays empty.
    if (stack_.empty()) {
      root = std::move(v);
      return {&root, {}};
    }
    Frame& top = stack_.back();
    if (top.value->is_array()) {
      top.value->push_back(std::move(v));
      // The token is the index of the element just added: the third one gets "2".
      return {&top.value->back(), std::to_string(top.value->size() - 1)};
    }
    *top.slot = std::move(v);
    return {top.slot, top.pending_key};
  }

  bool value(json&& v) {
    place(std::move(v));
    return true;
  }

  bool open(json&& container) {
    // Tested before the container is placed. The top-level container counts as the first, so 128
    // may be open at once and the 129th is refused.
    if (stack_.size() >= kMaxDepth) return fail("nested too deeply");
    auto [where, token] = place(std::move(container));
    // The address returned by `place` is that of the container now stored in its parent, so what
    // follows is filled in there and needs no copying when it closes.
    stack_.push_back(Frame{where, std::move(token), {}, nullptr});
    return true;
  }

  bool close() {
    stack_.pop_back();
    return true;
  }

  Path current_path() const {
    Path p;
    // Frame 0 is the top-level container, which has no token. Inside the first favourites group
    // the frames are the root, "favorites" and "0", which gives the path ["favorites", "0"]; `key`
    // then adds the repeated name as a third part.
    for (std::size_t i = 1; i < stack_.size(); ++i) p.push_back(stack_[i].token);
    return p;
  }

  std::vector<Frame> stack_;
};

struct ParsedJson {
  json value;
  std::vector<StrictDomBuilder::Path> duplicates;
};

Result<ParsedJson> parse_json_strictly(std::string_view bytes) {
  // The JSON library skips a byte-order mark; a state file may not carry one.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return bad(Message("state.bom"));
  StrictDomBuilder builder;
  bool ok = false;
  try {
    // The last two arguments make the library refuse text after the value and refuse comments.
    ok = json::sax_parse(bytes.begin(), bytes.end(), &builder, json::input_format_t::json, true, false);
  } catch (const json::exception& e) {
    return bad(Message::as_is(e.what()));
  }
  if (!ok) return bad(builder.error.empty() ? Message("state.not_json") : Message::as_is(builder.error));
  return ParsedJson{std::move(builder.root), std::move(builder.duplicates)};
}

// ---- reading the fields -------------------------------------------------

Result<std::string> as_text(const json& v, const char* what) {
  if (!v.is_string()) return bad(what, "state.not_a_string");
  return v.get<std::string>();
}

// `max` itself is still accepted. The sign is tested on the signed value before the number is read
// as unsigned, where -1 would turn into a huge count.
Result<std::uint64_t> as_unsigned(const json& v, std::uint64_t max, const char* what) {
  // The parser keeps every non-negative whole number as unsigned; negative
  // ones and numbers with a fraction or exponent are other kinds ("-0" is
  // a signed zero and still fits).
  const bool whole_non_negative =
      v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0);
  if (!whole_non_negative) return bad(what, "state.not_a_count");
  auto n = v.get<std::uint64_t>();
  if (n > max) return bad(what, "state.out_of_range");
  return n;
}

Result<std::vector<std::string>> as_text_list(const json& v, const char* what) {
  if (!v.is_array()) return bad(what, "state.not_a_list");
  std::vector<std::string> out;
  out.reserve(v.size());
  for (const auto& item : v) {
    auto s = TRY(as_text(item, what));
    out.push_back(std::move(s));
  }
  return out;
}

Result<std::vector<fs::path>> as_path_list(const json& v, const char* what) {
  auto texts = TRY(as_text_list(v, what));
  return std::vector<fs::path>(texts.begin(), texts.end());
}

Status read_path_map(const json& v, const char* what,
                     std::map<fs::path, std::string, PathComponentOrder>& out) {
  if (!v.is_object()) return bad(what, "state.not_an_object");
  for (const auto& [key, item] : v.items()) {
    auto s = TRY(as_text(item, what));
    out[fs::path(key)] = std::move(s);
  }
  return {};
}

template <class Map>
Status read_count_map(const json& v, std::uint64_t max, const char* what, Map& out) {
  if (!v.is_object()) return bad(what, "state.not_an_object");
  for (const auto& [key, item] : v.items()) {
    auto n = TRY(as_unsigned(item, max, what));
    // The cast loses nothing as long as `max` fits the map's value type, since `as_unsigned` has
    // already refused larger numbers.
    out[key] = static_cast<typename Map::mapped_type>(n);
  }
  return {};
}

// Accepts a group in two forms, {"name": ..., "paths": [...]} or the two-element list [name,
// paths]. Writing produces only the object form, so a list is converted the next time the state is
// saved.
Result<FavoriteGroup> read_group(const json& v) {
  const json* name = nullptr;
  const json* paths = nullptr;
  if (v.is_object()) {
    auto n = v.find("name");
    auto p = v.find("paths");
    if (n == v.end() || p == v.end()) return bad(Message("state.bad_favourites"));
    name = &*n;
    paths = &*p;
  } else if (v.is_array()) {
    if (v.size() != 2) return bad(Message("state.favourites_length"));
    name = &v[0];
    paths = &v[1];
  } else {
    return bad(Message("state.favourites_type"));
  }
  auto n = TRY(as_text(*name, "favorites"));
  auto p = as_path_list(*paths, "favorites");
  if (!p) return std::move(p).error();
  return FavoriteGroup{std::move(n), std::move(*p)};
}

Result<std::vector<FavoriteGroup>> read_groups(const json& v) {
  if (!v.is_array()) return bad("favorites", "state.not_a_list");
  std::vector<FavoriteGroup> out;
  for (const auto& item : v) {
    auto g = TRY(read_group(item));
    out.push_back(std::move(g));
  }
  return out;
}

// Must list the same keys that `parse_app_state` has branches for and `serialize_app_state` writes
// from fields. A key listed here without a branch would be read into `other_keys` and then dropped
// on writing; one with a branch but not listed could be given twice unnoticed.
bool is_known_key(std::string_view k) {
  static constexpr std::string_view kKnown[] = {
      "session",        "favorites",     "tags",           "notes",
      "recent_repos",   "update_checked", "latest_version", "notices_dismissed",
      "seen_version",   "pack_ending",   "guide_seen",     "migrated",
      "hints_shown",    "images_checked", "images_used",    "history_servers"};
  for (auto known : kKnown)
    if (k == known) return true;
  return false;
}

// A key given twice counts against the file at the top level for the known
// keys, and inside a favourites group; elsewhere the last one wins.
bool duplicate_refused(const StrictDomBuilder::Path& p) {
  if (p.size() == 1) return is_known_key(p[0]);
  // ["favorites", "0", "name"] has three parts and is refused. A path given twice under "tags" has
  // two parts, so it passes and its last text is kept.
  return p.size() == 3 && p[0] == "favorites" && (p[2] == "name" || p[2] == "paths");
}

// ---- writing ------------------------------------------------------------

// Pretty JSON of one value, indented as if it stood `level` levels deep.
std::string pretty(const json& v, int level) {
  // The strict handler throws a `type_error` on text that is not valid UTF-8;
  // `serialize_app_state` catches it and turns it into an error.
  std::string text = v.dump(2, ' ', false, json::error_handler_t::strict);
  if (level == 0) return text;
  // The first line gets no indent because it follows its key. At level 1, {"a":1} becomes "{",
  // then the member behind four spaces, then "}" behind two.
  const std::string indent(static_cast<std::size_t>(level) * 2, ' ');
  std::string out;
  out.reserve(text.size());
  for (char c : text) {  // strings never hold a raw line break
    out += c;
    if (c == '\n') out += indent;
  }
  return out;
}

using Members = std::vector<std::pair<std::string, std::string>>;  // key, value text at level 1

// Joins values that are already text, so the members keep the order they are given in; a json
// object would sort them by key. `level` is the depth of the object itself: its members stand one
// step deeper and its closing brace at its own depth.
std::string object_text(const Members& members, int level) {
  if (members.empty()) return "{}";
  const std::string inner(static_cast<std::size_t>(level + 1) * 2, ' ');
  const std::string outer(static_cast<std::size_t>(level) * 2, ' ');
  std::string out = "{\n";
  for (std::size_t i = 0; i < members.size(); ++i) {
    out += inner;
    // Dumping the key as a JSON string adds the quotes and escapes.
    out += pretty(json(members[i].first), 0);
    out += ": ";
    out += members[i].second;
    out += i + 1 < members.size() ? ",\n" : "\n";
  }
  out += outer + "}";
  return out;
}

json path_array(const std::vector<fs::path>& paths) {
  json a = json::array();
  for (const auto& p : paths) a.push_back(p.native());
  return a;
}

// Built as text to keep the map's component order, which a json object would replace with plain
// byte order of the whole paths.
std::string path_map_text(const std::map<fs::path, std::string, PathComponentOrder>& m) {
  Members members;
  for (const auto& [path, text] : m) members.emplace_back(path.native(), pretty(json(text), 1));
  return object_text(members, 1);
}

// Checks a text held in the state under the same rules as a file, so one that is not valid JSON
// fails the write instead of ending up in the output.
Result<json> stored_value(const std::string& text) {
  auto parsed = TRY(parse_json_strictly(text));
  return std::move(parsed.value);
}

}  // namespace

// Compares component by component, so what lies in a folder sorts next to it: "a/b" comes before
// "a-b", although "-" is less than "/" as a byte.
bool PathComponentOrder::operator()(const fs::path& a, const fs::path& b) const {
  auto ia = a.begin(), ib = b.begin();
  for (; ia != a.end() && ib != b.end(); ++ia, ++ib) {
    int c = ia->native().compare(ib->native());
    if (c != 0) return c < 0;
  }
  // When one path is the beginning of the other, the shorter goes first: "a" before "a/b".
  if (ia != a.end() || ib != b.end()) return ia == a.end();
  // Paths with equal components can still be spelled differently, such as "a/b" and "a//b". The
  // raw text decides then, so both stay separate keys in a map.
  return a.native() < b.native();
}

Hook<std::string()> favourites_name_hook("platform.favourites_name");

// The starting state has one group without paths. A "favorites" key in a file replaces the whole
// list, so this group does not linger beside the groups read.
AppState default_app_state() {
  AppState s;
  const auto name = favourites_name_hook.get();
  s.favorites.push_back(FavoriteGroup{name ? name() : std::string("Favourites"), {}});
  return s;
}

Result<AppState> parse_app_state(std::string_view bytes) {
  auto parsed = TRY(parse_json_strictly(bytes));
  for (const auto& p : parsed.duplicates)
    if (duplicate_refused(p)) return bad(Message("state.key_twice"));
  const json& root = parsed.value;
  if (!root.is_object()) return bad(Message("state.not_an_object_at_all"));

  // A key absent from the file leaves the default value in its field.
  AppState s = default_app_state();
  // Set by the map readers alone and tested after each key; the other branches return their errors
  // themselves.
  Status st;
  for (const auto& [key, v] : root.items()) {
    if (key == "session") {
      // Kept as compact JSON text whatever its type; nothing here looks inside it.
      s.session = v.dump();
    } else if (key == "favorites") {
      auto g = read_groups(v);
      if (!g) return std::move(g).error();
      s.favorites = std::move(*g);
    } else if (key == "tags") {
      st = read_path_map(v, "tags", s.tags);
    } else if (key == "notes") {
      st = read_path_map(v, "notes", s.notes);
    } else if (key == "recent_repos") {
      auto l = as_path_list(v, "recent_repos");
      if (!l) return std::move(l).error();
      s.recent_repos = std::move(*l);
    } else if (key == "update_checked" || key == "images_checked") {
      auto n = as_unsigned(v, std::numeric_limits<std::uint64_t>::max(), key.c_str());
      if (!n) return std::move(n).error();
      (key == "update_checked" ? s.update_checked : s.images_checked) = *n;
    } else if (key == "latest_version" || key == "seen_version" || key == "pack_ending") {
      auto t = as_text(v, key.c_str());
      if (!t) return std::move(t).error();
      (key == "latest_version" ? s.latest_version
       : key == "seen_version" ? s.seen_version
                               : s.pack_ending) = std::move(*t);
    } else if (key == "notices_dismissed" || key == "migrated" || key == "history_servers") {
      auto l = as_text_list(v, key.c_str());
      if (!l) return std::move(l).error();
      (key == "notices_dismissed" ? s.notices_dismissed
       : key == "migrated"        ? s.migrated
                                  : s.history_servers) = std::move(*l);
    } else if (key == "guide_seen") {
      if (!v.is_boolean()) return bad("guide_seen", "state.not_a_bool");
      s.guide_seen = v.get<bool>();
    } else if (key == "hints_shown") {
      st = read_count_map(v, std::numeric_limits<std::uint32_t>::max(), "hints_shown", s.hints_shown);
    } else if (key == "images_used") {
      st = read_count_map(v, std::numeric_limits<std::uint64_t>::max(), "images_used", s.images_used);
    } else {
      // Kept so that a key without a field survives being read and written again.
      s.other_keys[key] = v.dump();
    }
    if (!st) return std::move(st).error();
  }
  return s;
}

Result<std::string> serialize_app_state(const AppState& s) {
  // The dumps below can throw, since names, notes and paths are arbitrary bytes in memory. The
  // catch gives up the whole text, so no altered path is ever written in place of the real one.
  try {
    auto session = TRY(stored_value(s.session));

    json groups = json::array();
    for (const auto& g : s.favorites)
      groups.push_back(json{{"name", g.name}, {"paths", path_array(g.paths)}});  // name sorts first

    // This order is the order in the output. Values are laid out at level 1 because they stand
    // inside the top-level object.
    Members top = {
        {"session", pretty(session, 1)},
        {"favorites", pretty(groups, 1)},
        {"tags", path_map_text(s.tags)},
        {"notes", path_map_text(s.notes)},
        {"recent_repos", pretty(path_array(s.recent_repos), 1)},
        {"update_checked", pretty(json(s.update_checked), 1)},
        {"latest_version", pretty(json(s.latest_version), 1)},
        {"notices_dismissed", pretty(json(s.notices_dismissed), 1)},
        {"seen_version", pretty(json(s.seen_version), 1)},
        {"pack_ending", pretty(json(s.pack_ending), 1)},
        {"guide_seen", pretty(json(s.guide_seen), 1)},
        {"migrated", pretty(json(s.migrated), 1)},
        {"hints_shown", pretty(json(s.hints_shown), 1)},
        {"images_checked", pretty(json(s.images_checked), 1)},
        {"images_used", pretty(json(s.images_used), 1)},
        {"history_servers", pretty(json(s.history_servers), 1)},
    };
    // These come after the known keys, in the order `other_keys` holds them.
    for (const auto& [key, text] : s.other_keys) {
      if (is_known_key(key)) continue;  // a known key is written from its field
      auto v = stored_value(text);
      if (!v) return std::move(v).error();
      top.emplace_back(key, pretty(*v, 1));
    }
    return object_text(top, 0);
  } catch (const json::type_error&) {
    return Error::message("state.invalid_utf8");
  }
}

}  // namespace quendral

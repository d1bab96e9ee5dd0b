/*
 * Turns a `Request` into one line of JSON and a line back into a `Request`. Writing visits the
 * active kind and calls its `write_members` overload; reading parses the whole line first, finds
 * the position of "op" in `kRequestOps`, and switches on that number. The case numbers in
 * `read_members`, the order of `kRequestOps` and the order of `Request::Value` must therefore
 * change together. Both directions stop at the first step that fails and pass its error up, so a
 * caller never gets half a request.
 */
#include "core/helper/request.h"

#include "core/helper/json_value.h"
#include "core/helper/record_reader.h"

namespace quendral::helper {

namespace {

// Used as an index in both directions, so the order must be that of `FindKind`: "in_files" stands
// at 2 and `FindKind::in_files` is 2.
constexpr std::array<std::string_view, 5> kFindKinds = {"all", "names", "in_files", "about", "ask"};

// ---- writing ------------------------------------------------------------

Result<void> write_members(JsonWriter& w, const Request::Hello& r) {
  w.key("token");
  w.string(r.token);
  w.key("version");
  w.string(r.version);
  // Written even for the current number, because the reader takes a hello without it as protocol
  // 1, not as `kHelperProtocol`.
  w.key("protocol");
  w.number(r.protocol);
  return {};
}

Result<void> write_members(JsonWriter& w, const Request::Search& r) {
  w.key("query");
  w.string(r.query);
  // A failure here comes after the key is already written, so the text is left incomplete;
  // `write_request_json` then drops it.
  if (auto s = write_scope_field(w, r.scope); !s) return s;
  w.key("max");
  w.number(r.max);
  return {};
}

Result<void> write_members(JsonWriter& w, const Request::Find& r) {
  w.key("query");
  w.string(r.query);
  if (auto s = write_scope_field(w, r.scope); !s) return s;
  w.key("kind");
  w.string(find_kind_name(r.kind));
  w.key("rows");
  w.number(r.rows);
  // Leaving out a false value loses nothing: the reader starts from a `Find` whose flag is false.
  if (r.about_later) {
    w.key("about_later");
    w.boolean(true);
  }
  return {};
}

Result<void> write_members(JsonWriter& w, const Request::Passages& r) {
  w.key("query");
  w.string(r.query);
  if (auto s = write_scope_field(w, r.scope); !s) return s;
  w.key("bytes");
  w.number(r.bytes);
  return {};
}

Result<void> write_members(JsonWriter& w, const Request::Size& r) {
  w.key("path");
  return w.path(r.path);
}

Result<void> write_members(JsonWriter& w, const Request::Ask& r) {
  w.key("model");
  w.string(r.model);
  w.key("cpu");
  w.boolean(r.cpu);
  w.key("think");
  w.boolean(r.think);
  w.key("earlier");
  w.begin_array();
  // Each turn is a bare pair told apart by position, question first, as in
  // [["q1","a1"],["q2","a2"]]; `read_turn` relies on this order.
  for (const auto& turn : r.earlier) {
    w.begin_array();
    w.string(turn.question);
    w.string(turn.answer);
    w.end_array();
  }
  w.end_array();
  w.key("question");
  w.string(r.question);
  w.key("sources");
  w.begin_array();
  for (const auto& source : r.sources) {
    w.begin_array();
    // Path first, then text, as `read_source` expects. A path that fails leaves two arrays open,
    // which is harmless only because the whole text is then dropped.
    if (auto s = w.path(source.path); !s) return s;
    w.string(source.text);
    w.end_array();
  }
  w.end_array();
  return {};
}

Result<void> write_members(JsonWriter& w, const Request::Transcribe& r) {
  return write_path_list_field(w, "paths", r.paths);
}

Result<void> write_members(JsonWriter& w, const Request::TranscribePause& r) {
  w.key("pause");
  w.boolean(r.pause);
  w.key("stop");
  w.boolean(r.stop);
  return {};
}

Result<void> write_members(JsonWriter& w, const Request::Transcript& r) {
  w.key("path");
  return w.path(r.path);
}

Result<void> write_members(JsonWriter& w, const Request::Positions& r) {
  w.key("hash");
  w.number(r.hash);
  w.key("max");
  w.number(r.max);
  return {};
}

Result<void> write_members(JsonWriter& w, const Request::LongFiles& r) {
  w.key("rule");
  return write_long_files_rule(r.rule, w);
}

// The kinds without members write "op" alone.
template <class Plain>
Result<void> write_members(JsonWriter&, const Plain&) {
  // Overload resolution prefers the exact functions above, so this one serves `Status`,
  // `IndexNow`, `Forget`, `Restart` and `Unload`. A new kind with members but no overload of its
  // own would still compile and end up here, with its members unwritten.
  return {};
}

// ---- reading ------------------------------------------------------------

Result<FindKind> read_find_kind(const JsonValue& v) {
  if (v.kind != JsonValue::Kind::string) return invalid_type(v, "variant identifier");
  auto i = match_name(v.text, kFindKinds);
  if (!i) return std::move(i).error();
  // The position in `kFindKinds` is the enum's value: "about" is found at 3, which is
  // `FindKind::about`.
  return static_cast<FindKind>(*i);
}

// Reads the pair that the Ask writer makes. The elements are indexed only after `read_tuple` has
// accepted the value as a tuple of two.
Result<Request::Ask::Turn> read_turn(const JsonValue& v) {
  auto t = read_tuple(v, 2);
  if (!t) return std::move(t).error();
  Request::Ask::Turn turn;
  if (auto r = put(turn.question, read_text((*t)[0])); !r) return std::move(r).error();
  if (auto r = put(turn.answer, read_text((*t)[1])); !r) return std::move(r).error();
  return turn;
}

Result<Request::Ask::Source> read_source(const JsonValue& v) {
  auto t = read_tuple(v, 2);
  if (!t) return std::move(t).error();
  Request::Ask::Source source;
  if (auto r = put(source.path, read_path((*t)[0])); !r) return std::move(r).error();
  if (auto r = put(source.text, read_text((*t)[1])); !r) return std::move(r).error();
  return source;
}

// Reads the members of one kind into `out` by its key table.
template <std::size_t N, class Out, class Take>
Result<Request> read_kind(const JsonValue& v, const RecordKey (&keys)[N], Out out, Take take) {
  // `out` arrives holding its defaults and `take` fills it by reference, so an optional member
  // that is absent keeps its default. `key` is the position in `keys`, and the last branch of the
  // callers' lambdas stands for the last key: a key added to a table needs a branch of its own. On
  // an error the half-filled `out` is dropped.
  auto r = read_record(v, "struct variant", keys, [&](std::size_t key, const JsonValue& x) { return take(out, key, x); });
  if (!r) return std::move(r).error();
  return Request{std::move(out)};
}

// `op` is the position in `kRequestOps`: "find" is at 2, so case 2 builds a `Request::Find`.
Result<Request> read_members(std::size_t op, const JsonValue& v) {
  switch (op) {
    case 0: {
      static constexpr RecordKey kKeys[] = {{"token", true}, {"version", true}, {"protocol"}};
      Request::Hello hello;
      // Has to be set before the members are read: the struct's own default is 2, and a line with
      // only "token" and "version" would otherwise pass for the current protocol.
      hello.protocol = 1;  // a program from before the protocol number
      return read_kind(v, kKeys, hello, [](auto& out, std::size_t key, const JsonValue& x) -> Result<void> {
        switch (key) {
          case 0: return put(out.token, read_text(x));
          case 1: return put(out.version, read_text(x));
          default: return put(out.protocol, read_u32(x));
        }
      });
    }
    case 1: {
      // "scope" is not required, so a line without it searches everywhere, just as one with null
      // does; "max" has no such fallback.
      static constexpr RecordKey kKeys[] = {{"query", true}, {"scope"}, {"max", true}};
      return read_kind(v, kKeys, Request::Search{},
                       [](auto& out, std::size_t key, const JsonValue& x) -> Result<void> {
                         switch (key) {
                           case 0: return put(out.query, read_text(x));
                           case 1: return put(out.scope, read_optional(x, read_path));
                           default: return put(out.max, read_u64(x));
                         }
                       });
    }
    case 2: {
      // "about_later" must stay optional here, since the writer leaves it out whenever it is
      // false.
      static constexpr RecordKey kKeys[] = {
          {"query", true}, {"scope"}, {"kind", true}, {"rows", true}, {"about_later"}};
      return read_kind(v, kKeys, Request::Find{}, [](auto& out, std::size_t key, const JsonValue& x) -> Result<void> {
        switch (key) {
          case 0: return put(out.query, read_text(x));
          case 1: return put(out.scope, read_optional(x, read_path));
          case 2: return put(out.kind, read_find_kind(x));
          case 3: return put(out.rows, read_u64(x));
          default: return put(out.about_later, read_bool(x));
        }
      });
    }
    // Nothing more is read from `v`, so further members beside "op" make no difference here.
    case 3: return Request{Request::Status{}};
    case 4: {
      static constexpr RecordKey kKeys[] = {{"query", true}, {"scope"}, {"bytes", true}};
      return read_kind(v, kKeys, Request::Passages{},
                       [](auto& out, std::size_t key, const JsonValue& x) -> Result<void> {
                         switch (key) {
                           case 0: return put(out.query, read_text(x));
                           case 1: return put(out.scope, read_optional(x, read_path));
                           default: return put(out.bytes, read_u64(x));
                         }
                       });
    }
    case 5: {
      static constexpr RecordKey kKeys[] = {{"path", true}};
      return read_kind(v, kKeys, Request::Size{}, [](auto& out, std::size_t, const JsonValue& x) {
        return put(out.path, read_path(x));
      });
    }
    case 6: return Request{Request::IndexNow{}};
    case 7: return Request{Request::Forget{}};
    case 8: return Request{Request::Restart{}};
    case 9: {
      // All six are required, lists included: a first question with no conversation before it
      // still has to send "earlier" as [].
      static constexpr RecordKey kKeys[] = {{"model", true},    {"cpu", true},      {"think", true},
                                            {"earlier", true},  {"question", true}, {"sources", true}};
      return read_kind(v, kKeys, Request::Ask{}, [](auto& out, std::size_t key, const JsonValue& x) -> Result<void> {
        switch (key) {
          case 0: return put(out.model, read_text(x));
          case 1: return put(out.cpu, read_bool(x));
          case 2: return put(out.think, read_bool(x));
          case 3: return put(out.earlier, read_list(x, read_turn));
          case 4: return put(out.question, read_text(x));
          default: return put(out.sources, read_list(x, read_source));
        }
      });
    }
    case 10: return Request{Request::Unload{}};
    case 11: {
      static constexpr RecordKey kKeys[] = {{"paths", true}};
      return read_kind(v, kKeys, Request::Transcribe{}, [](auto& out, std::size_t, const JsonValue& x) {
        return put(out.paths, read_list(x, read_path));
      });
    }
    case 12: {
      // Without "stop" the flag stays false, so the request only sets the pause and drops no
      // unfinished work.
      static constexpr RecordKey kKeys[] = {{"pause", true}, {"stop"}};
      return read_kind(v, kKeys, Request::TranscribePause{},
                       [](auto& out, std::size_t key, const JsonValue& x) -> Result<void> {
                         if (key == 0) return put(out.pause, read_bool(x));
                         return put(out.stop, read_bool(x));
                       });
    }
    case 13: {
      static constexpr RecordKey kKeys[] = {{"path", true}};
      return read_kind(v, kKeys, Request::Transcript{}, [](auto& out, std::size_t, const JsonValue& x) {
        return put(out.path, read_path(x));
      });
    }
    case 14: {
      static constexpr RecordKey kKeys[] = {{"hash", true}, {"max", true}};
      return read_kind(v, kKeys, Request::Positions{},
                       [](auto& out, std::size_t key, const JsonValue& x) -> Result<void> {
                         if (key == 0) return put(out.hash, read_u64(x));
                         return put(out.max, read_u64(x));
                       });
    }
    // Takes position 15, "long_files". A name added after it in `kRequestOps` without a case of
    // its own would also land here and be read as `LongFiles`.
    default: {
      static constexpr RecordKey kKeys[] = {{"rule", true}};
      return read_kind(v, kKeys, Request::LongFiles{}, [](auto& out, std::size_t, const JsonValue& x) {
        return put(out.rule, deserialize_long_files_rule(x));
      });
    }
  }
}

}  // namespace

// The cast is not range-checked, so `kind` must be one of the five enumerators.
std::string_view find_kind_name(FindKind kind) { return kFindKinds[static_cast<std::size_t>(kind)]; }

Result<void> write_scope_field(JsonWriter& w, const std::optional<std::filesystem::path>& scope) {
  w.key("scope");
  // Only an absent scope becomes null; a scope that holds an empty path still goes through
  // `w.path`.
  if (!scope) {
    w.null();
    return {};
  }
  return w.path(*scope);
}

Result<std::string> write_request_json(const Request& request) {
  std::string out;
  JsonWriter w(out);
  w.begin_object();
  w.key("op");
  w.string(request_op(request));
  // `request_op` and `std::visit` both go by the active alternative of the same variant, so the
  // "op" text and the members that follow cannot belong to different kinds.
  auto r = std::visit([&](const auto& kind) { return write_members(w, kind); }, request.value);
  if (!r) return std::move(r).error();
  w.end_object();
  return out;
}

// The tag is looked up in the parsed value, not in the text, which is why "op" may stand anywhere.
// The same value, "op" included, then goes to `read_members`; no key table lists "op", so it
// passes there as an unknown member.
Result<Request> deserialize_request(std::string_view line) {
  auto v = parse_json_line(line);
  if (!v) return std::move(v).error();
  auto op = read_message_tag(*v, "internally tagged enum Request", "op", kRequestOps);
  if (!op) return std::move(op).error();
  return read_members(*op, *v);
}

}  // namespace quendral::helper

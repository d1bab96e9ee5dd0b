/*
 * Writes the helper's replies as JSON objects and reads them back. write_reply_json puts the tag
 * "re" first and lets std::visit pick the write_members overload for the kind. In the other
 * direction parse_reply tries the quick hit-list reader, then parses the line into a tree;
 * deserialize_reply finds the tag there and read_members reads the same object again for that
 * kind's members. The two halves must agree on member names and on the order inside arrays, which
 * are read by position.
 */
#include "core/helper/reply.h"

#include "core/helper/hit_list_reader.h"
#include "core/helper/json_writer.h"
#include "core/helper/record_reader.h"

namespace quendral::helper {

namespace {

// ---- writing ------------------------------------------------------------

Result<void> write_members(JsonWriter& w, const Reply::Hello& r) {
  w.key("same");
  w.boolean(r.same);
  w.key("newer");
  w.string_or_null(r.newer);
  return {};
}

// These three only forward to writers shared with other code; the overloads exist because the
// visit in write_reply_json needs one for every kind a reply can hold.
Result<void> write_members(JsonWriter& w, const Results& r) { return write_results_members(w, r); }
Result<void> write_members(JsonWriter& w, const Found& r) { return write_found_members(w, r); }
Result<void> write_members(JsonWriter& w, const Status& r) { return write_status_members(w, r); }

Result<void> write_members(JsonWriter& w, const Reply::Games& r) {
  w.key("games");
  // No list is written as null, which keeps it apart from an empty list, written as [].
  if (!r.games) {
    w.null();
    return {};
  }
  w.begin_array();
  for (const auto& game : *r.games) {
    // One game is the pair [path, game], without names; read_game takes the two by position.
    w.begin_array();
    if (auto s = w.path(game.path); !s) return s;
    w.number(game.game);
    w.end_array();
  }
  w.end_array();
  return {};
}

Result<void> write_members(JsonWriter& w, const Reply::Passages& r) {
  w.key("found");
  w.begin_array();
  for (const auto& passage : r.found) {
    // One passage is the triple [path, excerpts, similar], in the order read_passage expects.
    w.begin_array();
    if (auto s = w.path(passage.path); !s) return s;
    w.string(passage.excerpts);
    w.number(passage.similar);
    w.end_array();
  }
  w.end_array();
  w.key("error");
  w.string_or_null(r.error);
  return {};
}

Result<void> write_members(JsonWriter& w, const Reply::Size& r) {
  w.key("size");
  if (!r.size) {
    w.null();
    return {};
  }
  // The shape is [[bytes, files], time]: 5000 bytes in 3 files with time 7 give [[5000,3],7].
  // read_figures unpacks the same nesting.
  w.begin_array();
  w.begin_array();
  w.number(r.size->bytes);
  w.number(r.size->files);
  w.end_array();
  w.number(r.size->time);
  w.end_array();
  return {};
}

// Nothing to add: the tag alone makes the reply.
Result<void> write_members(JsonWriter&, const Reply::Done&) { return {}; }

Result<void> write_members(JsonWriter& w, const Reply::Piece& r) {
  w.key("text");
  w.string(r.text);
  return {};
}

Result<void> write_members(JsonWriter& w, const Reply::Answered& r) {
  w.key("error");
  w.string_or_null(r.error);
  return {};
}

Result<void> write_members(JsonWriter& w, const Reply::Transcribing& r) {
  w.key("files");
  w.number(r.files);
  return {};
}

Result<void> write_members(JsonWriter& w, const Reply::Transcript& r) {
  w.key("transcript");
  write_transcript(w, r.transcript);
  return {};
}

Result<void> write_members(JsonWriter& w, const Reply::LongFiles& r) {
  w.key("cost");
  if (r.cost)
    write_cost(w, *r.cost);
  else
    w.null();
  return {};
}

// ---- reading ------------------------------------------------------------

Result<Reply::Games::Game> read_game(const JsonValue& v) {
  // The length asked for here has to cover every index used below, so a new element means changing
  // both, and the writer as well.
  auto t = read_tuple(v, 2);
  if (!t) return std::move(t).error();
  Reply::Games::Game game;
  if (auto r = put(game.path, read_path((*t)[0])); !r) return std::move(r).error();
  if (auto r = put(game.game, read_u32((*t)[1])); !r) return std::move(r).error();
  return game;
}

// Gives the list reader a name, so that read_optional can be handed it like any reader of a single
// value.
Result<std::vector<Reply::Games::Game>> read_games(const JsonValue& v) { return read_list(v, read_game); }

Result<Reply::Passages::Passage> read_passage(const JsonValue& v) {
  auto t = read_tuple(v, 3);
  if (!t) return std::move(t).error();
  Reply::Passages::Passage passage;
  if (auto r = put(passage.path, read_path((*t)[0])); !r) return std::move(r).error();
  if (auto r = put(passage.excerpts, read_text((*t)[1])); !r) return std::move(r).error();
  if (auto r = put(passage.similar, read_u64((*t)[2])); !r) return std::move(r).error();
  return passage;
}

Result<Reply::Size::Figures> read_figures(const JsonValue& v) {
  auto outer = read_tuple(v, 2);
  if (!outer) return std::move(outer).error();
  auto inner = read_tuple((*outer)[0], 2);
  if (!inner) return std::move(inner).error();
  Reply::Size::Figures f;
  if (auto r = put(f.bytes, read_u64((*inner)[0])); !r) return std::move(r).error();
  if (auto r = put(f.files, read_u64((*inner)[1])); !r) return std::move(r).error();
  if (auto r = put(f.time, read_u64((*outer)[1])); !r) return std::move(r).error();
  return f;
}

// A kind with one member of its own.
template <class Kind, class Read>
Result<Reply> read_one_member(const JsonValue& v, std::string_view name, bool required, Read read) {
  // Built on each call because the name differs by kind; read_record uses it only during the call.
  // With a single key the index says nothing, so the lambda below ignores it.
  const RecordKey keys[] = {{name, required}};
  Kind kind;
  auto r = read_record(v, "struct variant", keys, [&](std::size_t, const JsonValue& x) { return read(kind, x); });
  if (!r) return std::move(r).error();
  return Reply{std::move(kind)};
}

// Turns a record read by its own reader into a reply, passing an error on unchanged.
template <class Record>
Result<Reply> as_reply(Result<Record> record) {
  if (!record) return std::move(record).error();
  return Reply{std::move(*record)};
}

// The key tables here leave out "re", although it stands in the same object: read_record skips
// names it does not know. The same skipping lets a reply carry members this reader has no key for.
Result<Reply> read_members(ReplyTag tag, const JsonValue& v) {
  switch (tag) {
    case ReplyTag::hello: {
      // "newer" is not required, so a reply without it is accepted and leaves the field as
      // constructed.
      static constexpr RecordKey kKeys[] = {{"same", true}, {"newer"}};
      Reply::Hello hello;
      auto r = read_record(v, "struct variant Reply::Hello", kKeys,
                           [&](std::size_t key, const JsonValue& x) -> Result<void> {
                             if (key == 0) return put(hello.same, read_bool(x));
                             return put(hello.newer, read_optional(x, read_text));
                           });
      if (!r) return std::move(r).error();
      return Reply{std::move(hello)};
    }
    case ReplyTag::results: return as_reply(read_results(v));
    case ReplyTag::found: return as_reply(read_found(v));
    case ReplyTag::games:
      // With `required` false, a reply lacking the member is still accepted and keeps the default
      // value; "size", "error", "transcript" and "cost" below are read the same way.
      return read_one_member<Reply::Games>(v, "games", false, [](auto& out, const JsonValue& x) {
        return put(out.games, read_optional(x, read_games));
      });
    case ReplyTag::passages: {
      // "error" came later: a reply without it searched well.
      static constexpr RecordKey kKeys[] = {{"found", true}, {"error"}};
      Reply::Passages passages;
      auto r = read_record(v, "struct variant", kKeys, [&](std::size_t key, const JsonValue& x) -> Result<void> {
        if (key == 0) return put(passages.found, read_list(x, read_passage));
        return put(passages.error, read_optional(x, read_text));
      });
      if (!r) return std::move(r).error();
      return Reply{std::move(passages)};
    }
    case ReplyTag::status: return as_reply(read_status(v));
    case ReplyTag::size:
      return read_one_member<Reply::Size>(v, "size", false, [](auto& out, const JsonValue& x) {
        return put(out.size, read_optional(x, read_figures));
      });
    // The object is not looked at further, so other members beside the tag are ignored.
    case ReplyTag::done: return Reply{Reply::Done{}};
    case ReplyTag::piece:
      return read_one_member<Reply::Piece>(v, "text", true,
                                           [](auto& out, const JsonValue& x) { return put(out.text, read_text(x)); });
    case ReplyTag::answered:
      return read_one_member<Reply::Answered>(v, "error", false, [](auto& out, const JsonValue& x) {
        return put(out.error, read_optional(x, read_text));
      });
    case ReplyTag::transcribing:
      return read_one_member<Reply::Transcribing>(v, "files", true,
                                                  [](auto& out, const JsonValue& x) { return put(out.files, read_u64(x)); });
    case ReplyTag::transcript:
      return read_one_member<Reply::Transcript>(v, "transcript", false, [](auto& out, const JsonValue& x) {
        return put(out.transcript, read_transcript(x));
      });
    case ReplyTag::long_files:
      return read_one_member<Reply::LongFiles>(v, "cost", false, [](auto& out, const JsonValue& x) {
        return put(out.cost, read_optional(x, deserialize_cost));
      });
  }
  // Reached only when a tag has no case above, so a new ReplyTag needs its case here as well as
  // its writer.
  return decode_error("unknown reply");
}

}  // namespace

Result<void> write_reply_json(const Reply& reply, std::string& out) {
  // `out` may already hold text, so its length is noted in order to undo only what this call adds.
  const std::size_t before = out.size();
  JsonWriter w(out);
  w.begin_object();
  w.key("re");
  w.string(reply_tag_name(reply.tag()));
  auto r = std::visit([&](const auto& kind) { return write_members(w, kind); }, reply.value);
  if (!r) {
    // A path that cannot be written fails in the middle of an array, with brackets still open.
    // Cutting back removes the half-written reply and leaves the earlier text as it was.
    out.resize(before);
    return r;
  }
  w.end_object();
  return {};
}

Result<Reply> deserialize_reply(const JsonValue& value) {
  auto tag = read_message_tag(value, "internally tagged enum Reply", "re", kReplyTags);
  if (!tag) return std::move(tag).error();
  // The tag is an index into kReplyTags, so that list must stand in the order of the ReplyTag
  // values; an entry added to only one of them would make replies be read as the wrong kind.
  return read_members(static_cast<ReplyTag>(*tag), value);
}

Result<Reply> parse_reply(std::string_view line) {
  // The long lists of hits are read without a tree; everything else, and
  // every fault, goes through the full reader.
  if (auto quick = read_hit_list_reply(line)) return std::move(*quick);
  auto v = parse_json_line(line);
  if (!v) return std::move(v).error();
  return deserialize_reply(*v);
}

}  // namespace quendral::helper

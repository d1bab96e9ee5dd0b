/*
 * Checks the JSON lines in which the helper answers: what the reader accepts, what it refuses, and
 * the exact bytes the writer produces. The member `re` picks the kind of reply, and the other
 * members are then read by the rules of that kind. Unknown members are skipped, but a known member
 * that is repeated, badly typed or required and missing refuses the whole line. Many tests send a
 * line through the reader and back through the writer, so the two must agree on names, order and
 * defaults. Small builders wrap a fragment of JSON in an otherwise valid line, which leaves the
 * fragment as the only thing under test.
 */
#include "core/helper/reply.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace quendral::helper {
namespace {

// The four result groups without the braces around them, so that a caller can put `re` before them
// and `off` after them.
const std::string kEmptyFound =
    R"("names":{"hits":[],"total":0},"in_files":{"hits":[],"total":0},"about":{"hits":[],"total":0},)"
    R"("history":{"hits":[],"total":0})";

// Takes raw JSON for `off`, not a list of values, so a test can pass null or a malformed entry.
std::string found_with_off(const std::string& off) { return R"({"re":"found",)" + kEmptyFound + R"(,"off":)" + off + "}"; }
std::string status_with(const std::string& members) {
  // `state` and `len` are the two members a status cannot do without. The comma is added only when
  // more members follow, since a trailing one would not be valid JSON.
  return R"({"re":"status","state":"ready","len":0)" + (members.empty() ? "" : "," + members) + "}";
}
// The fragment is pasted in unchecked, so it may also close the list early and add members of its
// own.
std::string results_with_hit(const std::string& hit) {
  return R"({"re":"results","hits":[)" + hit + R"(],"total":1,"micros":0})";
}
std::string transcripts_with(const std::string& record) { return status_with(R"("transcripts":)" + record); }

// Writes a reply that is expected to be writable. A failure is recorded without stopping the test,
// and the comparison that follows then sees whatever is in the string.
std::string written(const Reply& reply) {
  std::string out;
  auto r = write_reply_json(reply, out);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().debug_text());
  return out;
}

// On a refused line this records the failure and returns a default reply, because taking the value
// out of a failed result is not allowed.
Reply read(const std::string& line) {
  auto r = parse_reply(line);
  EXPECT_TRUE(r.ok()) << line << ": " << (r.ok() ? "" : r.error().debug_text());
  return r.ok() ? *r : Reply{};
}

// Reads a line and takes out one kind of reply. The kind is checked before `std::get`, which would
// throw on another kind and hide the line that caused it; the caller gets a default `T` in that
// case.
template <class T>
T read_as(const std::string& line) {
  Reply reply = read(line);
  EXPECT_TRUE(std::holds_alternative<T>(reply.value)) << line;
  return std::holds_alternative<T>(reply.value) ? std::get<T>(reply.value) : T{};
}

// One bad member is enough to refuse a line, even deep inside a list; no partly filled reply is
// returned. The expected texts name the fault and, for a wrong type, what was expected, so a row
// also shows that the line was refused for the right reason.
TEST(ReplyReader, RefusesTheWholeLine) {
  // A member that may be left out is not always one that may be null. A status without `texts` is
  // read with a default, but "texts":null is refused, and so is a null `meaning_engine`. Members
  // that are optional by type, such as `newer`, accept both forms.
  struct Case {
    std::string line;
    std::string fault;  // a part of the error's text
  };
  // Integers are judged by how they are written and by their range. 1e3 and 2.0 are whole numbers
  // but count as floating point, so they are refused for a count. 4294967296 is one more than 32
  // bits hold, 300 is too large for 8 bits, and 18446744073709551616 is 2^64, one past the largest
  // 64-bit count.
  const Case cases[] = {
      // the envelope
      {R"({"re":"done","re":"done"})", "duplicate field `re`"},
      {R"({"re":"Done"})", "unknown variant"},
      {R"({"re":"done ","x":1})", "unknown variant"},
      {R"({"re":7})", "variant identifier"},
      {R"({"text":"x"})", "missing field `re`"},
      {R"("done")", "internally tagged enum Reply"},
      {"null", "internally tagged enum Reply"},
      {R"([{"re":"done"}])", "internally tagged enum Reply"},  // no array forms
      {R"({"re":"done"} {"re":"done"})", ""},
      {"\n", ""},
      // own members
      {R"({"re":"piece"})", "missing field `text`"},
      {R"({"re":"piece","text":null})", "expected a string"},
      {R"({"re":"piece","text":"a","text":"b"})", "duplicate field `text`"},
      {R"({"re":"hello","newer":null})", "missing field `same`"},
      {R"({"re":"passages"})", "missing field `found`"},
      {R"({"re":"passages","found":[["/a","x"]]})", "invalid length 2"},
      {R"({"re":"transcribing","files":1e3})", "floating point `1e3`"},
      {R"({"re":"transcribing","files":-1})", "expected u64"},
      {R"({"re":"games","games":[["/a",4294967296]]})", "expected u32"},
      {R"({"re":"games","games":[["/a",-1]]})", "expected u32"},
      {R"({"re":"games","games":[["/a",3.0]]})", "expected u32"},
      {R"({"re":"games","games":[["/a",1,2]]})", "invalid length 3"},
      {R"({"re":"size","size":[1,2,3]})", "invalid length 3"},
      {R"({"re":"size","size":[[1,2,3],4]})", "invalid length 3"},
      {R"({"re":"long_files","cost":{"files":1,"passages":0,"bytes":0,"read":0,"back":0}})", "missing field `freed`"},
      {R"({"re":"long_files","cost":{"files":1,"passages":0,"bytes":0,"read":0,"back":0,"freed":1.5}})", "floating"},
      // search results
      {R"({"re":"results","hits":[],"total":2.0,"micros":0})", "floating point `2.0`"},
      {R"({"re":"results","hits":[],"total":18446744073709551616,"micros":0})", "floating point"},
      {R"({"re":"results","hits":[],"total":-1,"micros":0})", "expected u64"},
      {R"({"re":"results","hits":[],"total":0})", "missing field `micros`"},
      {R"({"re":"results","hits":["/a"],"total":0,"micros":0})", "struct Hit"},
      {results_with_hit(R"({"path":"/a","is_dir":false,"similar":"0.5"})"), "expected f32"},
      {results_with_hit(R"({"path":"/a","path":"/b","is_dir":false})"), "duplicate field `path`"},
      {results_with_hit(R"({"path":"/a","is_dir":0})"), "expected a boolean"},
      {results_with_hit(R"({"is_dir":true})"), "missing field `path`"},
      {results_with_hit(R"({"path":"/a","path_bytes":"Y2Fm6S50eHQ","is_dir":false})"), "not standard Base64"},
      {results_with_hit(R"({"path":"/a","path_bytes":null,"is_dir":false})"), "Base64 string"},
      {results_with_hit(R"({"path_bytes":"Y2Fm6S50eHQ=","is_dir":false})"), "missing field `path`"},
      {R"({"re":"found",)" + kEmptyFound + "}", "missing field `off`"},
      {found_with_off("null"), "expected a sequence"},
      {found_with_off(R"([{"off":"meaning_error"}])"), "missing field `detail`"},
      {found_with_off(R"([{"off":"not_read","detail":null}])"), "path string"},
      {found_with_off(R"([{"off":"text_off","detail":"x"}])"), "unit variant Off::text_off"},
      {found_with_off(R"([{"off":"text_off","detail":{}}])"), "unit variant Off::text_off"},
      {found_with_off(R"([{"off":"TextOff"}])"), "unknown variant"},
      {found_with_off(R"([{"off":"text_off"},{"off":"nothing"}])"), "unknown variant"},
      {found_with_off(R"([{"detail":"x"}])"), "missing field `off`"},
      {found_with_off(R"([{"off":"no_helper","off":"text_off"}])"), "duplicate field `off`"},
      {found_with_off(R"([{"Off":"text_off"}])"), "missing field `off`"},
      {found_with_off(R"([{"off":7}])"), "string or map"},
      {found_with_off(R"([["text_off",null]])"), "adjacently tagged enum Off"},
      // the status
      {status_with(R"("tika":"failed")"), "newtype variant TikaState::failed"},
      {status_with(R"("tika":{"failed":3})"), "expected a string"},
      {status_with(R"("tika":{"ready":1})"), "unit variant TikaState::ready"},
      {status_with(R"("tika":{"ready":1,"failed":"x"})"), "single key"},
      {R"({"re":"status","state":"paused","len":0})", "unknown variant"},
      {R"({"re":"status","state":"Ready","len":0})", "unknown variant"},
      {R"({"re":"status","state":3,"len":0})", "variant index 0 <= i < 3"},
      {R"({"re":"status","state":-1,"len":0})", "variant index 0 <= i < 3"},
      {R"({"re":"status","state":null,"len":0})", "variant identifier"},
      {R"({"re":"status","state":1.0,"len":0})", "variant identifier"},
      {R"({"re":"status","state":"ready"})", "missing field `len`"},
      {R"({"re":"status","state":"ready","len":-1})", "expected u64"},
      {R"({"re":"status","state":"ready","len":1.5})", "expected u64"},
      {status_with(R"("texts":null)"), "expected u64"},
      {status_with(R"("meaning":"yes")"), "expected a boolean"},
      {status_with(R"("meaning_engine":null)"), "expected a string"},
      {status_with(R"("roots":[["/a",null]])"), "invalid length 2"},
      {status_with(R"("roots":[["/a",null,[1,2],4]])"), "invalid length 4"},
      {status_with(R"("roots":[["/a",null,[1,2,3]]])"), "invalid length 3"},
      {status_with(R"("chat_loaded":["m"])"), "invalid length 1"},
      {status_with(R"("meaning_runs":{"metal":false,"faster":null})"), "expected f32"},
      {status_with(R"("meaning_runs":{"metal":false})"), "missing field `faster`"},
      {status_with(R"("meaning_runs":{"metal":false,"faster":1,"cpu_why":{"why":"load"}})"), "missing field `detail`"},
      {status_with(R"("meaning_runs":{"metal":false,"faster":1,"cpu_why":{"why":"probe","detail":true}})"), "f32"},
      {status_with(R"("meaning_runs":{"metal":false,"faster":1,"cpu_why":{"why":"probe","detail":null}})"), "f32"},
      {status_with(R"("meaning_runs":{"metal":false,"faster":1,"cpu_why":{"why":2}})"), "string or map"},
      // transcription
      {transcripts_with(R"({"waiting":0,"done":0,"failed":0})"), "missing field `state`"},
      {transcripts_with(R"({"waiting":0,"done":0,"state":"idle"})"), "missing field `failed`"},
      {transcripts_with(R"({"waiting":0,"done":0,"failed":0,"state":"downloading"})"), "tuple variant"},
      {transcripts_with(R"({"waiting":0,"done":0,"failed":0,"state":{"downloading":[5]}})"), "invalid length 1"},
      {transcripts_with(R"({"waiting":0,"done":0,"failed":0,"state":{"downloading":[1.5,10]}})"), "expected u64"},
      {transcripts_with(R"({"waiting":0,"done":0,"failed":0,"state":{}})"), "single key"},
      {transcripts_with(R"({"waiting":0,"done":0,"failed":0,"state":{"pulling":"x","off":"y"}})"), "single key"},
      {transcripts_with(R"({"waiting":0,"done":0,"failed":0,"state":"idle","current":["/a"]})"), "invalid length 1"},
      {transcripts_with(R"({"waiting":0,"done":0,"failed":0,"state":"idle","current":["/a",300]})"), "expected u8"},
      {transcripts_with(R"({"waiting":0,"done":0,"failed":0,"state":"idle","current":["/a",-1]})"), "expected u8"},
      {R"({"re":"transcript","transcript":{"text":"","finished":false,"failed":false,"done":0,"done":1}})",
       "duplicate field `done`"},
      {R"({"re":"transcript","transcript":"x"})", "struct Transcript"},
  };
  for (const Case& c : cases) {
    auto r = parse_reply(c.line);
    // This must stop the test, because the next line asks for the error, which exists only if the
    // line was refused.
    ASSERT_FALSE(r.ok()) << c.line;
    // Only a part of the text has to match, so a row can give just "floating" or "f32" and leave
    // the rest of the message free.
    EXPECT_NE(r.error().debug_text().find(c.fault), std::string::npos)
        << c.line << "\n  gave: " << r.error().debug_text() << "\n  want: " << c.fault;
  }
}

// Members are checked in the order they stand in the line, and missing ones are looked for only
// once the object has ended. In the second row -1 is refused before the second `total` is reached.
// In the third the repeat is reported although `hits` and `micros` are missing too.
TEST(ReplyReader, ReportsTheFirstFaultMet) {
  struct Case {
    std::string line;
    std::string fault;
  };
  const Case cases[] = {
      // missing members: the first in the record's order
      {R"({"re":"found","names":{"hits":[],"total":0}})", "missing field `in_files`"},
      // a bad value before a member given twice, a member twice before a missing one
      {R"({"re":"results","total":-1,"total":0})", "expected u64"},
      {R"({"re":"results","total":0,"total":0})", "duplicate field `total`"},
      // one bad element of a list refuses everything
      {found_with_off(R"([{"off":"text_off"},{"off":"x"}])"), "unknown variant"},
  };
  for (const Case& c : cases) {
    auto r = parse_reply(c.line);
    ASSERT_FALSE(r.ok()) << c.line;
    EXPECT_NE(r.error().debug_text().find(c.fault), std::string::npos) << r.error().debug_text();
  }
}

TEST(ReplyReader, ReadsTheOwnMembersOfEachKind) {
  // For an optional member, leaving it out and giving null mean the same, so this line and the
  // next read as equal replies.
  EXPECT_EQ(read(R"({"re":"answered"})"), Reply{Reply::Answered{}});
  EXPECT_EQ(read(R"({"re":"answered","error":null})"), Reply{Reply::Answered{}});
  // The kind is found wherever `re` stands, so members that come before it must not be lost.
  EXPECT_EQ(read(R"({"error":"no built-in model x","re":"answered"})"),
            Reply{Reply::Answered{"no built-in model x"}});
  // Only known members are checked for repeats. "anything" appears twice with different types and
  // is skipped both times.
  EXPECT_EQ(read(R"({"re":"done","anything":[1,2],"anything":{}})"), Reply{Reply::Done{}});
  EXPECT_EQ(read(R"({"text":"","re":"piece"})"), Reply{Reply::Piece{""}});
  EXPECT_EQ(read(R"({"re":"piece","text":"a","z":{"y":[null]}})"), Reply{Reply::Piece{"a"}});
  EXPECT_EQ(read(R"({"re":"hello","same":true,"newer":"2.40.0"})"), (Reply{Reply::Hello{true, "2.40.0"}}));
  EXPECT_EQ(read(R"({"re":"hello","same":false})"), (Reply{Reply::Hello{false, std::nullopt}}));

  // The nested pair is flattened: [[1,2],3] fills the three figures in that order.
  EXPECT_EQ(read(R"({"re":"size","size":[[1,2],3]})"), (Reply{Reply::Size{Reply::Size::Figures{1, 2, 3}}}));
  EXPECT_EQ(read(R"({"re":"size"})"), Reply{Reply::Size{}});
  EXPECT_EQ(read(R"({"re":"games"})"), Reply{Reply::Games{}});
  EXPECT_EQ(read(R"({"re":"games","games":null})"), Reply{Reply::Games{}});
  const auto empty_games = read_as<Reply::Games>(R"({"re":"games","games":[]})");
  ASSERT_TRUE(empty_games.games.has_value());  // an empty list is not none
  EXPECT_TRUE(empty_games.games->empty());
  // 4294967295 is the largest 32-bit value and must still be read; the table of refused lines
  // holds the next one up.
  const auto games = read_as<Reply::Games>(R"({"re":"games","games":[["/g.pgn",4294967295]]})");
  ASSERT_TRUE(games.games && games.games->size() == 1);
  EXPECT_EQ((*games.games)[0].game, 4294967295u);

  // Here the empty list has to be written out, since `found` is required, while `games` above may
  // be left out.
  EXPECT_EQ(read(R"({"re":"passages","found":[]})"), Reply{Reply::Passages{}});
  EXPECT_EQ(read(R"({"re":"transcribing","files":0})"), Reply{Reply::Transcribing{0}});
  EXPECT_EQ(read(R"({"re":"transcript"})"), Reply{Reply::Transcript{}});
  EXPECT_EQ(read(R"({"re":"long_files"})"), Reply{Reply::LongFiles{}});
  EXPECT_EQ(read(R"({"re":"long_files","cost":null})"), Reply{Reply::LongFiles{}});
  // `freed` comes first in the line but lands in the last field: values are matched by name, not
  // by position.
  EXPECT_EQ(read(R"({"re":"long_files","cost":{"freed":6,"files":1,"passages":2,"bytes":3,"read":4,"back":5,"x":[]}})"),
            (Reply{Reply::LongFiles{Cost{1, 2, 3, 4, 5, 6}}}));
  EXPECT_EQ(read(R"({"re":"results","hits":[],"total":0,"micros":0,"extra":true})"), Reply{Results{}});
}

// Covers the looser side of reading hits. A whole number is accepted for `similar`, null means no
// value, the unknown `score` is skipped, and escaped control characters end up as real bytes in
// the snippet. `total` is the largest 64-bit count and must come through exact.
TEST(ReplyReader, ReadsSearchResults) {
  const auto hits = read_as<Results>(
      R"({"re":"results","total":18446744073709551615,"micros":7,"hits":[)"
      R"({"score":9,"similar":1,"is_dir":true,"path":"/a"},{"path":"/b","is_dir":false,"snippet":null,"similar":null},)"
      R"({"path":"/c","is_dir":false,"snippet":"\u0001x\u0002 y","similar":0.8},)"
      R"({"path_bytes":"Y2Fm6S50eHQ=","is_dir":false,"path":"caf\ufffd.txt"}]})");
  ASSERT_EQ(hits.hits.size(), 4u);
  EXPECT_EQ(hits.total, 18446744073709551615u);
  EXPECT_EQ(hits.hits[0], (Hit{"/a", true, std::nullopt, 1.0f}));
  EXPECT_EQ(hits.hits[1], (Hit{"/b", false, std::nullopt, std::nullopt}));
  EXPECT_EQ(hits.hits[2], (Hit{"/c", false, std::string("\x01x\x02 y"), 0.8f}));
  // The text in `path` holds a replacement character and could not name the file. When
  // `path_bytes` is given it wins, though `path` is still required beside it.
  EXPECT_EQ(hits.hits[3].path.native(), "caf\xe9.txt");  // the bytes are the path

  // An entry of `off` may give its detail before its reason. A reason without a detail accepts
  // null as well as nothing, and the reason may also be written as an object with one member whose
  // value is null.
  const auto found =
      read_as<Found>(found_with_off(R"([{"detail":"/x","off":"not_read"},{"off":"text_off","detail":null},)"
                                    R"({"off":"meaning_error","detail":"gone","seen":[1,2]},{"off":{"no_helper":null}}])"));
  ASSERT_EQ(found.off.size(), 4u);
  EXPECT_EQ(found.off[0], Off::not_read("/x"));
  EXPECT_EQ(found.off[1], Off::of(Off::Reason::text_off));
  EXPECT_EQ(found.off[2], Off::meaning_error("gone"));
  EXPECT_EQ(found.off[3], Off::of(Off::Reason::no_helper));
}

TEST(ReplyReader, RefusesAResultsLineThatGivesHitsTwice) {
  // The fragment closes the first list and opens a second `hits`, which the wrapper then closes.
  // The line is valid JSON, so the refusal comes from the repeated member and not from broken
  // syntax.
  EXPECT_FALSE(parse_reply(results_with_hit(R"({"path":"/a","is_dir":true}],"hits":[)")).ok());
}

TEST(ReplyReader, ReadsTheStatusWithItsDefaults) {
  // With just `len` and `state`, every other field must equal that of a default `Status`. The
  // members also stand in the opposite order to the one the writer uses.
  const auto smallest = read_as<Status>(R"({"re":"status","len":5,"state":"stale"})");
  Status expected;
  expected.state = NameIndexState::stale;
  expected.len = 5;
  EXPECT_EQ(smallest, expected);

  // The name index's state by name, by position, and as a one-member object.
  EXPECT_EQ(read_as<Status>(R"({"re":"status","state":1,"len":0})").state, NameIndexState::building);
  EXPECT_EQ(read_as<Status>(R"({"re":"status","state":{"ready":null},"len":0})").state, NameIndexState::ready);
  EXPECT_EQ(read_as<Status>(R"({"re":"status","state":"re\u0061dy","len":0})").state, NameIndexState::ready);

  // Mixes forms that differ from what the writer produces: an empty object as the value of
  // `ready`, whole numbers for floats, and the detail of the fallback before its reason. The
  // detail must be kept until the reason is known, because the reason decides whether it is a
  // score or a text.
  const auto s = read_as<Status>(status_with(
      R"("extra":{"a":[1,2]},"tika":{"ready":{}},)"
      R"("meaning_runs":{"metal":true,"faster":3,"cpu_why":{"detail":1,"why":"probe"}},)"
      R"("roots":[["/home",null,[10,2]]],"tools":[["gs",true]],"clouds":[["Dropbox","/d"]],"chat_loaded":["q",false])"));
  ASSERT_TRUE(s.tika.has_value());
  EXPECT_EQ(s.tika->kind, TikaState::Kind::ready);
  ASSERT_TRUE(s.meaning_runs.has_value());
  EXPECT_EQ(s.meaning_runs->faster, 3.0f);
  ASSERT_TRUE(s.meaning_runs->cpu_why.has_value());
  EXPECT_EQ(s.meaning_runs->cpu_why->why, Fallback::Why::probe);
  EXPECT_EQ(s.meaning_runs->cpu_why->score, 1.0f);
  // The line nests the two counts in a pair, [10,2], while the record holds them as separate
  // fields after the optional second member.
  EXPECT_EQ(s.roots, (std::vector<RootSummary>{{"/home", std::nullopt, 10, 2}}));
  EXPECT_EQ(s.tools, (std::vector<ToolFound>{{"gs", true}}));
  EXPECT_EQ(s.clouds, (std::vector<CloudFolder>{{"Dropbox", "/d"}}));
  EXPECT_EQ(s.chat_loaded, (ChatLoaded{"q", false}));

  EXPECT_EQ(read_as<Status>(status_with(R"("meaning_runs":{"metal":false,"faster":1,"cpu_why":{"why":{"chosen":null}}})"))
                .meaning_runs->cpu_why->why,
            Fallback::Why::chosen);
  EXPECT_EQ(read_as<Status>(status_with(R"("tika":{"failed":"no image"})")).tika, (TikaState{TikaState::Kind::failed, "no image"}));
}

// The two numbers of `downloading` are the bytes received and the total, in that order. `left` is
// not in the line and stays empty, while `rate` is given as the whole number 1 and read as a
// floating point value.
TEST(ReplyReader, ReadsTranscription) {
  const auto downloading = read_as<Status>(transcripts_with(
      R"({"state":{"downloading":[512,1024]},"waiting":1,"done":2,"failed":3,"current":["/r.ogg",42],"rate":1})"));
  ASSERT_TRUE(downloading.transcripts.has_value());
  const TranscriptionStatus& t = *downloading.transcripts;
  EXPECT_EQ(t.state.kind, TranscriptionState::Kind::downloading);
  EXPECT_EQ(t.state.received, 512u);
  EXPECT_EQ(t.state.total, 1024u);
  EXPECT_EQ(t.current, (TranscriptionCurrent{"/r.ogg", 42}));
  EXPECT_EQ(t.rate, 1.0);
  EXPECT_FALSE(t.left.has_value());

  // A null `transcripts` gives no record at all, which differs from a record whose counts are all
  // zero.
  EXPECT_FALSE(read_as<Status>(transcripts_with("null")).transcripts.has_value());
  const auto pulling = read_as<Status>(transcripts_with(R"({"waiting":0,"done":0,"failed":0,"state":{"pulling":""}})"));
  EXPECT_EQ(pulling.transcripts->state.kind, TranscriptionState::Kind::pulling);

  const auto transcript = read_as<Reply::Transcript>(
      R"({"re":"transcript","transcript":{"text":"","finished":false,"failed":false,"done":0,"other":1}})");
  // `length` and `place` are not in the line and the unknown `other` is skipped, so the result
  // equals a default transcript. It is still a transcript and not an empty optional.
  EXPECT_EQ(transcript.transcript, Transcript{});
}

// The lines of the protocol's own examples, written back byte for byte.
TEST(ReplyWriter, WritesKnownLinesByteForByte) {
  // Each line must already be in the writer's own form, or the comparison fails even though it
  // reads well. That form differs by member: `newer`, `error` and `cost` are written as null when
  // empty, but a hit without a snippet or a similarity leaves both out, and a reason without a
  // detail has no `detail`.
  const std::string lines[] = {
      R"({"re":"found",)" + kEmptyFound + R"(,"off":[]})",
      R"({"re":"results","hits":[],"total":0,"micros":0})",
      R"({"re":"long_files","cost":{"files":3,"passages":0,"bytes":0,"read":0,"back":0,"freed":0}})",
      R"({"re":"long_files","cost":null})",
      R"({"re":"hello","same":true,"newer":null})",
      R"({"re":"done"})",
      R"({"re":"piece","text":"line\nbreak \"quoted\""})",
      R"({"re":"answered","error":null})",
      R"({"re":"games","games":null})",
      R"({"re":"games","games":[["/g.pgn",7]]})",
      R"({"re":"passages","found":[["/p.txt","one\n[…]\ntwo",2]],"error":null})",
      R"({"re":"passages","found":[],"error":"http://127.0.0.1:9: Couldn't connect to server"})",
      R"({"re":"size","size":[[1,2],3]})",
      R"({"re":"size","size":null})",
      R"({"re":"transcribing","files":18446744073709551615})",
      R"({"re":"transcript","transcript":null})",
      R"({"re":"transcript","transcript":{"text":"hi","finished":false,"failed":false,"done":3,"length":null,"place":1}})",
      R"({"re":"results","hits":[{"path":"/a","is_dir":true},{"path":"/b","is_dir":false,"snippet":"\u0001b\u0002","similar":0.8}],"total":2,"micros":15})",
      R"({"re":"found",)" + kEmptyFound +
          R"(,"off":[{"off":"not_read","detail":"/x"},{"off":"meaning_off"},{"off":"meaning_error","detail":"e"}]})",
  };
  for (const std::string& line : lines) EXPECT_EQ(written(read(line)), line);
}

TEST(ReplyWriter, WritesTheStatusInItsOrder) {
  // The ten counts from `len` to `meaning_ms_per_passage` hold 1 to 10, so a value read into one
  // field and written from another changes the line. 2.5 and 0.25 are exact in binary, which keeps
  // rounding out of the comparison.
  const std::string line =
      R"({"re":"status","state":"building","len":1,"texts":2,"pending":3,"bytes":4,"meaning":true,)"
      R"("meaning_pending":5,"meaning_done":6,"meaning_changing":7,"meaning_passages":8,"meaning_renewing":9,)"
      R"("meaning_ms_per_passage":10,"meaning_engine":"ollama:m","meaning_error":"e",)"
      R"("meaning_runs":{"metal":true,"faster":2.5,"cpu_why":{"why":"load","detail":"d"}},)"
      R"("chat_loaded":["builtin:qwen3-4b",true],"error":"r","paused":true,)"
      R"("roots":[["/home","/home",[100,3]],["/gone",null,[0,0]]],"tools":[["tesseract",false],["gs",true]],)"
      R"("clouds":[["Dropbox","/home/d"]],"tika":{"pulling":"50%"},)"
      R"("transcripts":{"waiting":1,"done":0,"failed":0,"current":["/r.ogg",9],"left":60,"rate":0.25,"state":"working"},)"
      R"("outdated":"3.0.0"})";
  EXPECT_EQ(written(read(line)), line);

  // Every optional member null reads back unchanged.
  Status empty;
  // Unlike the optional members of a hit, those of a status are written as null, and empty lists
  // as []. `settings` is the exception and does not appear here.
  const std::string empty_line = written(Reply{empty});
  EXPECT_EQ(empty_line,
            R"({"re":"status","state":"building","len":0,"texts":0,"pending":0,"bytes":0,"meaning":false,)"
            R"("meaning_pending":0,"meaning_done":0,"meaning_changing":0,"meaning_passages":0,"meaning_renewing":0,)"
            R"("meaning_ms_per_passage":0,"meaning_engine":"","meaning_error":null,"meaning_runs":null,)"
            R"("chat_loaded":null,"error":null,"paused":false,"roots":[],"tools":[],"clouds":[],"tika":null,)"
            R"("transcripts":null,"outdated":null})");
  EXPECT_EQ(read(empty_line), Reply{empty});

  // What the helper read of config.toml comes last, and only when it is given.
  Status marked;
  marked.settings = SettingsRead{"01ab", "23cd"};
  const std::string marked_line = written(Reply{marked});
  EXPECT_TRUE(marked_line.ends_with(R"("outdated":null,"settings":{"file":"01ab","mark":"23cd"}})")) << marked_line;
  // Reading the line back shows that both texts of `settings` survive, not just that they were
  // written.
  EXPECT_EQ(read(marked_line), Reply{marked});
}

TEST(ReplyWriter, TranscriptionStatusOfNothing) {
  Status s;
  // The optional now holds a record with default values, so an object must be written and not
  // null. Its own optional members are null inside it, and the state is "idle".
  s.transcripts = TranscriptionStatus{};
  const std::string line = written(Reply{s});
  EXPECT_NE(line.find(R"("transcripts":{"waiting":0,"done":0,"failed":0,"current":null,"left":null,"rate":null,"state":"idle"})"),
            std::string::npos);
  EXPECT_EQ(read(line), Reply{s});
}

// A measurement that is not a number must not make every status unreadable:
// the required floats travel as 0, the optional ones as null.
TEST(ReplyWriter, NonFiniteFloats) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  Status s;
  // Both required floats are bad here: the speed is not a number and the score is infinite. JSON
  // has no form for either, so each is written as 0.
  s.meaning_runs = Runs{false, nan, Fallback{Fallback::Why::probe, "", inf}};
  s.transcripts = TranscriptionStatus{};
  // `rate` is optional, so an infinite value can be dropped and becomes null, which reads back as
  // no rate.
  s.transcripts->rate = std::numeric_limits<double>::infinity();
  const std::string line = written(Reply{s});
  EXPECT_NE(line.find(R"("meaning_runs":{"metal":false,"faster":0,"cpu_why":{"why":"probe","detail":0}})"),
            std::string::npos)
      << line;
  EXPECT_NE(line.find(R"("rate":null)"), std::string::npos);
  auto back = parse_reply(line);
  ASSERT_TRUE(back.ok()) << back.error().debug_text();
  const Status& again = std::get<Status>(back->value);
  // The fields are compared one by one because the reply cannot equal the original: the bad values
  // were replaced on the way, and NaN is not even equal to itself.
  EXPECT_EQ(again.meaning_runs->faster, 0.0f);
  EXPECT_FALSE(again.transcripts->rate.has_value());

  // Here a bad score sits beside a reason other than `probe`. The check asks only that the line
  // can be read back.
  Fallback slower{Fallback::Why::slower, "", -inf};
  s.meaning_runs = Runs{true, 1.5f, slower};
  EXPECT_TRUE(parse_reply(written(Reply{s})).ok());

  Results r;
  // A NaN similarity is written as "similar":null, whereas a hit that never had one leaves the
  // member out. Both read back as no value.
  r.hits.push_back(Hit{"/a", false, std::nullopt, nan});
  const std::string hits = written(Reply{r});
  EXPECT_NE(hits.find(R"("similar":null)"), std::string::npos);
  EXPECT_EQ(std::get<Results>(read(hits).value).hits[0].similar, std::nullopt);
}

// A hit's path is the one that is written whatever its bytes (as text and
// as its bytes); any other path that is not UTF-8 writes nothing.
TEST(ReplyWriter, APathThatIsNotUtf8WritesNothing) {
  // The byte 0xff cannot occur anywhere in UTF-8, so this path has no exact form as JSON text.
  const std::filesystem::path bad("/music/\xff.ogg");
  Status status;
  status.transcripts = TranscriptionStatus{};
  status.transcripts->current = TranscriptionCurrent{bad, 1};
  Found found;
  found.off.push_back(Off::not_read(bad));
  // The same path is placed in a game, a passage, the recording being transcribed and a folder
  // that was not read. These are nested at different depths, and the failure has to reach the
  // caller from each of them.
  const Reply replies[] = {
      Reply{Reply::Games{std::vector<Reply::Games::Game>{{bad, 1}}}},
      Reply{Reply::Passages{{{bad, "x", 0}}, std::nullopt}},
      Reply{status},
      Reply{found},
  };
  for (const Reply& reply : replies) {
    // The string starts with text of its own to show that a failed write leaves it untouched.
    // Without that, a caller could send on half a line.
    std::string out = "kept";
    auto r = write_reply_json(reply, out);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().msg().key, "helper.path_not_utf8");
    EXPECT_EQ(out, "kept");
  }
}

}  // namespace
}  // namespace quendral::helper

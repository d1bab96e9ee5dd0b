/*
 * Checks the conversion between JSON lines and the Request variant in both directions, and the
 * pairing of requests with replies. One table feeds malformed lines to deserialize_request and
 * looks for a phrase in the error's debug text. Other tests compare parsed values, or read a line
 * and write it back to compare the bytes. The two functions at the top unwrap results, so that a
 * case can be a single comparison. Paths that have no text form, and the reply rules of
 * exchange_of and answers, are tested separately.
 */
#include "core/helper/request.h"

#include <gtest/gtest.h>

#include <string>

#include "core/helper/exchanges.h"

namespace quendral::helper {
namespace {

// A failed parse is recorded with EXPECT_TRUE, because the ASSERT macros work only in functions
// returning void. The default Request handed back then lets the remaining cases of the caller run.
Request read_request(const std::string& line) {
  auto r = deserialize_request(line);
  EXPECT_TRUE(r.ok()) << line << ": " << (r.ok() ? "" : r.error().debug_text());
  return r.ok() ? *r : Request{};
}

// Works like read_request: a refused write is recorded as a failure and gives an empty string, so
// the comparison in the caller still has a value to use.
std::string written(const Request& request) {
  auto r = write_request_json(request);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().debug_text());
  return r.ok() ? *r : std::string();
}

// Each fault is a fragment of the expected debug text, found by substring, so the wording around
// it may change freely. Two limits are worth tracing: 18446744073709551616 is 2^64, one past the
// largest u64, and is reported as a floating point number; 4294967296 is 2^32, which fits a u64
// but not the u32 wanted for protocol.
TEST(RequestReader, RefusesTheWholeLine) {
  struct Case {
    std::string line;
    std::string fault;
  };
  // Variant names must match exactly, so "Status", "All" and "all " are refused. A null is not the
  // same as an absent member: stop may be left out, yet "stop":null is an error. Each entry of
  // earlier must hold exactly two strings, which is why one and three are both tried. The nesting
  // limit also holds inside a member that would otherwise be skipped, here x.
  const Case cases[] = {
      {R"({"op":"Status"})", "unknown variant"},
      {R"({"op":3})", "variant identifier"},
      {R"({"op":"status","op":"status"})", "duplicate field `op`"},
      {R"({"query":"x"})", "missing field `op`"},
      {R"(["status"])", "internally tagged enum Request"},
      {R"({"op":"search","query":"x","max":10.0})", "floating point `10.0`"},
      {R"({"op":"search","query":"x","max":1e3})", "floating point `1e3`"},
      {R"({"op":"search","query":"x","max":-1})", "expected u64"},
      {R"({"op":"search","query":"x","max":18446744073709551616})", "floating point"},
      {R"({"op":"search","query":"x","max":null})", "expected u64"},
      {R"({"op":"search","query":"x"})", "missing field `max`"},
      {R"({"op":"search","query":null,"max":1})", "expected a string"},
      {R"({"op":"search","query":"x","max":1,"max":2})", "duplicate field `max`"},
      {R"({"op":"search","query":"x","scope":5,"max":1})", "path string"},
      {R"({"op":"find","query":"x","kind":"All","rows":5})", "unknown variant"},
      {R"({"op":"find","query":"x","kind":"all "})", "unknown variant"},
      {R"({"op":"find","query":"x","rows":5})", "missing field `kind`"},
      {R"({"op":"transcribe_pause","stop":true})", "missing field `pause`"},
      {R"({"op":"transcribe_pause","pause":true,"stop":null})", "expected a boolean"},
      {R"({"op":"transcribe_pause","pause":1})", "expected a boolean"},
      {R"({"op":"hello","version":"2.34.0"})", "missing field `token`"},
      {R"({"op":"hello","token":"t","version":"2.34.0","protocol":4294967296})", "expected u32"},
      {R"({"op":"hello","token":"t","version":"2.34.0","protocol":null})", "expected u32"},
      {R"({"op":"ask","model":"m","cpu":false,"think":false,"earlier":[["q"]],"question":"q","sources":[]})",
       "invalid length 1"},
      {R"({"op":"ask","model":"m","cpu":false,"think":false,"earlier":[["q","a","b"]],"question":"q","sources":[]})",
       "invalid length 3"},
      {R"({"op":"ask","model":"m","cpu":false,"think":false,"earlier":[],"question":"q","sources":[["/a",1]]})",
       "expected a string"},
      {R"({"op":"ask","model":"m","cpu":false,"think":false,"earlier":[],"question":"q"})", "missing field `sources`"},
      {R"({"op":"transcribe","paths":"/a"})", "expected a sequence"},
      {R"({"op":"long_files","rule":{"everything":"true","whole":[],"sample":[]}})", "expected a boolean"},
      {R"({"op":"long_files","rule":{"everything":false,"whole":[]}})", "missing field `sample`"},
      {R"({"op":"long_files","rule":{"everything":false,"whole":[1],"sample":[]}})", "path string"},
      {R"({"op":"long_files"})", "missing field `rule`"},
      {R"({"op":"positions","hash":18446744073709551616,"max":1})", "floating point"},
      // nesting is limited for requests too: the helper reads a line before the token is checked
      {R"({"op":"status","x":)" + std::string(200, '[') + std::string(200, ']') + "}", "recursion limit"},
      {std::string(1 << 20, '['), "recursion limit"},
  };
  for (const Case& c : cases) {
    auto r = deserialize_request(c.line);
    // ASSERT, because error() is read right after and needs a refused line. Cutting the text to
    // 120 characters keeps the line of 2^20 brackets out of the test log.
    ASSERT_FALSE(r.ok()) << c.line.substr(0, 120);
    EXPECT_NE(r.error().debug_text().find(c.fault), std::string::npos)
        << c.line.substr(0, 120) << "\n  gave: " << r.error().debug_text() << "\n  want: " << c.fault;
  }
}

// The op may come last, so members read before it must still reach the right variant. An absent
// scope and a null one both give nullopt, unknown members are skipped whatever their shape, stop
// falls back to false and protocol to 1.
TEST(RequestReader, TakesMembersAnywhereWithTheirDefaults) {
  EXPECT_EQ(read_request(R"({"max":0,"query":"x","op":"search"})"), (Request{Request::Search{"x", std::nullopt, 0}}));
  EXPECT_EQ(read_request(R"({"op":"search","query":"x","scope":null,"max":3})"), (Request{Request::Search{"x", std::nullopt, 3}}));
  EXPECT_EQ(read_request(R"({"op":"search","query":"x","scope":"/home","max":3,"extra":[1,{"a":null}]})"),
            (Request{Request::Search{"x", "/home", 3}}));
  EXPECT_EQ(read_request(R"({"op":"transcribe_pause","pause":true})"), (Request{Request::TranscribePause{true, false}}));
  EXPECT_EQ(read_request(R"({"op":"hello","token":"t","version":"2.30.0"})"), (Request{Request::Hello{"t", "2.30.0", 1}}));
  // The largest u64, 2^64 - 1, must arrive exactly. Passing it through a double would round it up
  // to 2^64.
  EXPECT_EQ(read_request(R"({"op":"positions","hash":18446744073709551615,"max":0})"),
            (Request{Request::Positions{18446744073709551615u, 0}}));
  EXPECT_EQ(read_request(R"({"op":"find","query":"zzzz","scope":null,"kind":"all","rows":5})"),
            (Request{Request::Find{"zzzz", std::nullopt, FindKind::all, 5}}));
  // The names and words alone, the search by meaning asked for later; the
  // member is written only when set, so a find without it reads as before.
  const Request later{Request::Find{"zzzz", std::nullopt, FindKind::all, 5, true}};
  EXPECT_EQ(written(later), R"({"op":"find","query":"zzzz","scope":null,"kind":"all","rows":5,"about_later":true})");
  EXPECT_EQ(read_request(written(later)), later);

  // The kinds without members skip every other member, repeats included.
  const std::pair<std::string, std::size_t> plain[] = {
      {"status", 3}, {"index_now", 6}, {"forget", 7}, {"restart", 8}, {"unload", 10}};
  // The index is the position of the alternative inside the Request variant, so inserting or
  // moving an alternative there means updating these numbers.
  for (const auto& [op, index] : plain) {
    // For status this builds {"x":1,"x":[2],"op":"status","max":"no"}: a repeated unknown member,
    // and a max whose type Search would refuse. Neither may matter for a kind that has no members.
    const Request r = read_request(R"({"x":1,"x":[2],"op":")" + op + R"(","max":"no"})");
    EXPECT_EQ(r.value.index(), index) << op;
    // Nothing of the skipped members may survive, so the written line holds the op alone.
    EXPECT_EQ(written(r), R"({"op":")" + op + R"("})");
  }
}

TEST(RequestWriter, WritesKnownLinesByteForByte) {
  // These lines are already in the writer's own form: no spaces, members in its fixed order, and
  // an unset scope spelled out as null. A line in another order would still be read, but would not
  // come back the same. Inside the raw strings \n and \" stay JSON escapes, so the reader has to
  // resolve them and the writer has to put them back.
  const std::string lines[] = {
      R"({"op":"status"})",
      R"({"op":"transcribe_pause","pause":true,"stop":true})",
      R"({"op":"long_files","rule":{"everything":false,"whole":["/var/log"],"sample":[]}})",
      R"({"op":"hello","token":"0123456789abcdef0123456789abcdef","version":"2.34.0","protocol":2})",
      R"({"op":"search","query":"a","scope":null,"max":100})",
      R"({"op":"find","query":"zzzz","scope":null,"kind":"in_files","rows":5})",
      R"({"op":"passages","query":"why?","scope":"/home/u","bytes":12000})",
      R"({"op":"size","path":"/home"})",
      R"({"op":"ask","model":"builtin:qwen3-4b","cpu":true,"think":false,"earlier":[["q1","a1"]],)"
      R"("question":"line\nbreak \"and\" quote","sources":[["/a.txt","text"]]})",
      R"({"op":"transcribe","paths":["/a.ogg","/b.ogg"]})",
      R"({"op":"transcribe","paths":[]})",
      R"({"op":"transcript","path":"/a.ogg"})",
      R"({"op":"positions","hash":18446744073709551615,"max":10})",
  };
  for (const std::string& line : lines) EXPECT_EQ(written(read_request(line)), line);
}

TEST(RequestWriter, APathThatIsNotUtf8GivesNoText) {
  // The byte 0xFF never occurs in UTF-8, so this path has no JSON text form. The hex escape ends
  // at the dot, which is not a hex digit.
  const std::filesystem::path bad("/music/\xff.ogg");
  // Covers single paths, optional scopes and paths inside lists. In Transcribe the bad path
  // follows a good one, so checking just the first element would not be enough.
  const Request requests[] = {
      Request{Request::Transcribe{{"/ok.ogg", bad}}},
      Request{Request::Search{"x", bad, 1}},
      Request{Request::Find{"x", bad, FindKind::all, 1}},
      Request{Request::Passages{"x", bad, 1}},
      Request{Request::Size{bad}},
      Request{Request::Transcript{bad}},
      Request{Request::Ask{"m", false, false, {}, "q", {{bad, "t"}}}},
      Request{Request::LongFiles{Rule{false, {}, {bad}}}},
  };
  for (const Request& request : requests) {
    auto r = write_request_json(request);
    // Stops at the first request that is written after all, since error() is read next. The index
    // in the message tells which variant it was.
    ASSERT_FALSE(r.ok()) << request.value.index();
    EXPECT_EQ(r.error().msg().key, "helper.path_not_utf8");
  }
}

// The answering tag can't be derived from the request's name: Positions is answered by games and
// TranscribePause by done.
TEST(Exchanges, EachRequestKnowsTheReplyThatAnswersIt) {
  EXPECT_EQ(exchange_of(Request{Request::Find{}}).answer, ReplyTag::found);
  EXPECT_EQ(exchange_of(Request{Request::Positions{}}).answer, ReplyTag::games);
  EXPECT_EQ(exchange_of(Request{Request::TranscribePause{}}).answer, ReplyTag::done);

  const Request ask{Request::Ask{}};
  // Ask is answered by Piece as well as by Answered, while a Piece does not answer Status. So
  // answers has to accept more than the one tag in exchange_of, but just for the request
  // concerned.
  EXPECT_TRUE(answers(ask, Reply{Reply::Piece{"a"}}));
  EXPECT_TRUE(answers(ask, Reply{Reply::Answered{}}));
  EXPECT_FALSE(answers(ask, Reply{Reply::Done{}}));
  EXPECT_FALSE(answers(Request{Request::Status{}}, Reply{Reply::Piece{"a"}}));
  // The reply here holds the helper's Status struct, a different type from the Request::Status
  // being asked.
  EXPECT_TRUE(answers(Request{Request::Status{}}, Reply{Status{}}));
}

}  // namespace
}  // namespace quendral::helper

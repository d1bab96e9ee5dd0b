/*
 * Holds two readers of one reply line against each other: a quick one for the layout in which hit
 * lists are written, and one that builds a JSON tree first. The first test writes replies out and
 * requires both readers, and parse_reply, to give back an equal reply. The second feeds lines the
 * quick reader must decline, and requires parse_reply to end as the tree reader does. Together
 * they keep the quick path a mere shortcut: it may decline a line, but must not read one
 * differently.
 */
#include "core/helper/hit_list_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quendral::helper {
namespace {

// What the reader that builds a tree makes of a line.
Result<Reply> tree_reading(std::string_view line) {
  // Broken JSON and a tree that is no reply both end as an error of the same result type, so a
  // caller can compare ok() alone.
  auto tree = parse_json_line(line);
  if (!tree) return std::move(tree).error();
  return deserialize_reply(*tree);
}

std::string written_line(const Reply& reply) {
  // EXPECT and not ASSERT: a failing ASSERT returns without a value, which does not compile in a
  // function returning a string.
  std::string out;
  EXPECT_TRUE(write_reply_json(reply, out).ok());
  return out + "\n";
}

Hit hit_at(std::string path, bool is_dir = false, std::optional<std::string> snippet = std::nullopt) {
  Hit hit;
  hit.path = std::move(path);
  hit.is_dir = is_dir;
  hit.snippet = std::move(snippet);
  return hit;
}

TEST(HitListReader, ReadsWhatTheHelperWritesAsTheTreeReaderDoes) {
  Results many;
  for (int i = 0; i < 300; ++i) many.hits.push_back(hit_at("/home/someone/report " + std::to_string(i), i % 7 == 0));
  // Far above the 300 hits carried, so a reader that counted the hits instead of reading the
  // number would be caught.
  many.total = 16502;
  many.micros = 1234;

  Results awkward;
  // A name that is not UTF-8 comes back as its bytes.
  awkward.hits = {hit_at("/tmp/\"quoted\" \\ back\\slash/x", true), hit_at("/tmp/café/日本語/😀"),
                  hit_at("/tmp/line\nbreak\ttab\x01\x1f"), hit_at(""), hit_at("/tmp/caf\xe9/\xff\xfe.txt")};
  // The largest total that fits; the next number up, 18446744073709551616, is among the refused
  // lines of the next test.
  awkward.total = UINT64_MAX;

  // The totals 4, 45 and 5 differ, so groups swapped in reading would show; history has a total
  // but no hits.
  Found found;
  found.names.hits = {hit_at("/home/a/Report.pdf"), hit_at("/home/a/caf\xe9.txt", false)};
  found.names.total = 4;
  found.in_files.hits = {hit_at("/home/a/notes.txt", false, std::string("the \x01red\x02 apple / tree")),
                         hit_at("/r/@history/0123456789ab", false, std::string("subject · \x01word\x02"))};
  found.in_files.total = 45;
  found.history.total = 5;
  // Mixes reasons made with a text and without one; the quotes around x make that text need
  // escaping.
  found.off = {Off::of(Off::Reason::meaning_off), Off::not_read("/mnt/elsewhere"),
               Off::meaning_error("no engine: \"x\""), Off::ask_model("a note"), Off::of(Off::Reason::text_off)};

  // The names and words of a find whose search by meaning comes later.
  Found first_turn = found;
  first_turn.about_later = true;

  // The two default-made replies cover empty hit lists.
  const std::vector<Reply> replies = {Reply{Results{}}, Reply{many},  Reply{awkward},
                                      Reply{Found{}},   Reply{found}, Reply{first_turn}};
  for (const Reply& reply : replies) {
    const std::string line = written_line(reply);
    // Cut to 200 bytes, as the line with 300 hits would flood a failure message.
    SCOPED_TRACE(line.substr(0, 200));
    auto quick = read_hit_list_reply(line);
    ASSERT_TRUE(quick.has_value());
    EXPECT_EQ(*quick, reply);
    auto tree = tree_reading(line);
    ASSERT_TRUE(tree.ok());
    EXPECT_EQ(*quick, *tree);
    // parse_reply, which takes the quick path, gives the same.
    auto parsed = parse_reply(line);
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(*parsed, reply);
  }
}

// Lines the quick reader leaves to the full reader: another layout, a value
// it does not read, or a fault. Whatever it is, parse_reply answers as the
// tree reader does, error or reply.
TEST(HitListReader, LeavesEveryOtherLineToTheFullReader) {
  // Spliced into each "found" line below, so those lines differ from one another only in their off
  // list.
  const std::string group = R"({"hits":[],"total":0})";
  const std::string groups =
      R"("names":)" + group + R"(,"in_files":)" + group + R"(,"about":)" + group + R"(,"history":)" + group;
  // Lines with raw bytes are ordinary literals, because a raw literal would keep \xff as four
  // characters. The last one is given its length, or it would end at the zero byte: 47 characters
  // of JSON, the line end, the written zero and the literal's own terminator make 50.
  const std::vector<std::string> lines = {
      // Accepted by the full reader, in a layout the writer does not use.
      R"({ "re":"results","hits":[],"total":1,"micros":0})",
      R"({"re":"results","total":1,"hits":[],"micros":0})",
      R"({"re":"results","hits":[],"total":1,"micros":0,"extra":[1,2]})",
      R"({"hits":[],"re":"results","total":1,"micros":0})",
      R"({"re":"results","hits":[{"is_dir":true,"path":"/a"}],"total":1,"micros":0})",
      R"({"re":"results","hits":[{"path":"/a","is_dir":false,"snippet":null}],"total":1,"micros":0})",
      R"({"re":"results","hits":[{"path":"/a","is_dir":false,"similar":0.5}],"total":1,"micros":0})",
      R"({"re":"results","hits":[{"path":"/\ud83d\ude00","is_dir":false}],"total":1,"micros":0})",
      R"({"re":"found",)" + groups + R"(,"off":[{"off":{"meaning_off":null}}]})",
      R"({"re":"found",)" + groups + R"(,"off":[{"off":"meaning_off","detail":null}]})",
      R"({"re":"status","state":"ready","len":0})",
      // Refused by both.
      R"({"re":"results","hits":[],"total":01,"micros":0})",
      R"({"re":"results","hits":[],"total":1.5,"micros":0})",
      R"({"re":"results","hits":[],"total":18446744073709551616,"micros":0})",
      R"({"re":"results","hits":[],"total":-1,"micros":0})",
      R"({"re":"results","hits":[],"total":1,"micros":0}x)",
      R"({"re":"results","hits":[],"total":1,"micros":0)",
      R"({"re":"results","hits":[],"total":1})",
      R"({"re":"results","hits":[{"path":"/a","is_dir":false}],"total":1,"micros":0,"micros":1})",
      "{\"re\":\"results\",\"hits\":[{\"path\":\"/a\xff\",\"is_dir\":false}],\"total\":1,\"micros\":0}",
      "{\"re\":\"results\",\"hits\":[{\"path\":\"/a\x01\",\"is_dir\":false}],\"total\":1,\"micros\":0}",
      "{\"re\":\"results\",\"hits\":[{\"path\":\"/a\\q\",\"is_dir\":false}],\"total\":1,\"micros\":0}",
      "{\"re\":\"results\",\"hits\":[{\"path\":\"/a\\u00\",\"is_dir\":false}],\"total\":1,\"micros\":0}",
      R"({"re":"results","hits":[{"path":"/\ud83d","is_dir":false}],"total":1,"micros":0})",
      R"({"re":"results","hits":[{"path":"/a","is_dir":0}],"total":1,"micros":0})",
      R"({"re":"found",)" + groups + R"(,"off":[{"off":"not_read"}]})",
      R"({"re":"found",)" + groups + R"(,"off":[{"off":"tea_break"}]})",
      std::string("{\"re\":\"results\",\"hits\":[],\"total\":1,\"micros\":0}\n\0", 50),
  };
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    // No value means only that the quick reader declines; it does not say whether the line is a
    // valid reply.
    EXPECT_FALSE(read_hit_list_reply(line).has_value());
    auto tree = tree_reading(line);
    auto parsed = parse_reply(line);
    // Agreement is what counts here, and the error texts are not compared. It must be an ASSERT,
    // since the check of parsed alone then allows both results to be dereferenced.
    ASSERT_EQ(parsed.ok(), tree.ok());
    if (parsed.ok()) {
      EXPECT_EQ(*parsed, *tree);
    }
  }
}

}  // namespace
}  // namespace quendral::helper

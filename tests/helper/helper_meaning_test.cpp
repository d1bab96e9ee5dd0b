// Search by meaning in the helper process: `quendral --index-helper` with a
// model server of the test's own, its files embedded by the indexer and found
// again by a find of kind "about".

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <variant>

#include "core/helper/reply.h"
#include "core/platform/child_process.h"
#include "core/store/store_connection.h"
#include "tests/support/fake_embed_server.h"
#include "tests/support/helper_process.h"

namespace quendral::testing {
namespace {

// Runs a real helper process against a fake embedding server that lives in the test, then checks
// the outcome from several sides: the helper's replies, the rows in its search.db and the requests
// the server recorded. The server comes first because its address goes into the config, and config
// and files are written before the helper starts. Files get an older write time so that the
// indexer takes them as settled. The helper works at its own pace, so each test polls the store
// before it checks anything else.
constexpr auto kMeaningHelperStart = std::chrono::seconds(30);

// Gives each topic its own direction, so similarity can be foretold. The query "penguins" contains
// "penguin" and gets the very vector of that file, cosine 1; against kettle the cosine is about
// 0.02, against any other text about 0.22.
std::vector<float> meaning_topic_vector(const std::string& text) {
  if (text.find("penguin") != std::string::npos) return {0.9F, 0.1F, 0.0F};
  if (text.find("kettle") != std::string::npos) return {0.0F, 0.2F, 0.9F};
  return {0.1F, 0.9F, 0.1F};
}

// The topic stands in every line, so a passage of at least one whole line gets the topic's vector
// wherever the text is split.
std::string topic_prose(const std::string& topic) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "the " + topic + " story goes on here\n";
  return text;
}

// The time is set after the writing, which would otherwise reset it to now.
void written_minutes_ago(const std::filesystem::path& file, const std::string& text, std::chrono::seconds ago) {
  write_file(file, text);
  std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() - ago);
}

// Asks done() before it looks at the clock, so the condition is tried at least once, even with a
// limit of zero.
template <class Done>
bool embedded_within(std::chrono::milliseconds limit, Done done) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

// The query goes into the JSON as it is, so it must hold no quotes or backslashes. No answer, an
// unreadable one and a reply of another type all give nullopt.
std::optional<helper::Found> find_about_line(HelperLine& line, const std::string& query) {
  auto text = line.ask(R"({"op":"find","query":")" + query + R"(","scope":null,"kind":"about","rows":10})");
  if (!text) return std::nullopt;
  auto reply = helper::parse_reply(*text);
  if (!reply || !std::holds_alternative<helper::Found>(reply->value)) return std::nullopt;
  return std::get<helper::Found>(reply->value);
}

// A store that does not exist yet or a failed query gives -1, which no count can be, so a polling
// caller just tries again.
std::int64_t helper_store_int(const HelperHome& home, const std::string& sql) {
  auto c = StoreConnection::open(home.cache() / "search.db", StoreConnection::Mode::ReadOnly);
  if (!c) return -1;
  // The helper may be writing to the same database, so a lock is waited out for up to 5 s before
  // the query fails.
  c->set_busy_timeout(5000);
  auto q = query_int(*c, sql);
  return q.value_or(-1);
}

// Failures come back as text in angle brackets, so a failed comparison shows which step went
// wrong.
std::string helper_store_text(const HelperHome& home, const std::string& sql) {
  auto c = StoreConnection::open(home.cache() / "search.db", StoreConnection::Mode::ReadOnly);
  if (!c) return "<no store>";
  c->set_busy_timeout(5000);
  auto s = c->prepare(sql);
  if (!s) return "<prepare failed>";
  auto row = s->step();
  // A failed step and an empty result both end as "<no row>"; the first test is for the error, the
  // second for the row.
  return row && *row ? s->text_at(0) : "<no row>";
}

TEST(HelperMeaning, SettledFilesAreEmbeddedAndFoundByMeaning) {
  FakeEmbedServer server(ollama_answer(meaning_topic_vector));
  HelperHome home;
  std::filesystem::create_directories(home.dir / "names");
  std::filesystem::create_directories(home.dir / "docs");
  // The server's address gets a slash at its end here, while meaning_config writes it without one;
  // both forms have to work.
  home.write_config("[search]\nname_roots = [\"" + (home.dir / "names").string() + "\"]\ntext = true\ntext_roots = [\"" +
                    (home.dir / "docs").string() + "\"]\nmeaning = true\nmeaning_engine = \"ollama\"\nmeaning_url = \"" +
                    server.url() + "/\"\nmeaning_model = \"m\"\n");
  const auto docs = home.dir / "docs";
  written_minutes_ago(docs / "kettles.txt", topic_prose("kettle"), std::chrono::minutes(10));
  written_minutes_ago(docs / "penguins.txt", topic_prose("penguin"), std::chrono::minutes(10));
  // 300 s counts as settled and 240 s does not. fresh.txt goes on ageing and reaches 300 s a
  // minute after it was written, so the check on it has to come before that.
  written_minutes_ago(docs / "on the edge.txt", topic_prose("weather"), std::chrono::seconds(300));
  written_minutes_ago(docs / "fresh.txt", topic_prose("weather"), std::chrono::seconds(240));

  HelperProcess helper(home);
  auto address = wait_for_address(home, kMeaningHelperStart);
  ASSERT_TRUE(address);
  HelperLine line(address->port);
  ASSERT_TRUE(line.ask(hello_line(address->token, "2.34.0")));
  ASSERT_TRUE(embedded_within(std::chrono::seconds(60), [&] {
    return helper_store_int(home, "SELECT count(*) FROM files WHERE embedded = 1") == 3;
  })) << helper_store_int(home, "SELECT count(*) FROM files WHERE embedded = 1");

  EXPECT_EQ(helper_store_int(home, "SELECT count(*) FROM files WHERE path LIKE '%fresh.txt' AND embedded IS NULL"), 1);
  // Three numbers take 7 bytes in the store, where three floats would take 12. The smallest and
  // the largest length together show that every vector has this size.
  EXPECT_EQ(helper_store_int(home, "SELECT min(length(vector)) FROM chunks"), 3 + 4);
  EXPECT_EQ(helper_store_int(home, "SELECT max(length(vector)) FROM chunks"), 3 + 4);
  // The config says just "m"; the stored name carries the engine in front and the tag latest
  // behind.
  EXPECT_EQ(helper_store_text(home, "SELECT value FROM meta WHERE key = 'meaning_model'"), "ollama:m:latest");
  EXPECT_EQ(helper_store_text(home, "SELECT passage FROM chunks c JOIN files f ON f.id = c.file WHERE f.path LIKE "
                             "'%penguins.txt' AND n = 0")
                .substr(0, 22),
            "the penguin story goes");

  const auto found = find_about_line(line, "penguins");
  ASSERT_TRUE(found);
  ASSERT_FALSE(found->about.hits.empty());
  EXPECT_EQ(found->about.hits[0].path, docs / "penguins.txt");
  ASSERT_TRUE(found->about.hits[0].similar.has_value());
  // Equal vectors would give 1; the margin leaves room for what the smaller stored form loses.
  EXPECT_GT(*found->about.hits[0].similar, 0.9F);
  for (const helper::Hit& hit : found->about.hits) EXPECT_NE(hit.path, docs / "kettles.txt");
  EXPECT_TRUE(found->off.empty());

  // Without its server the find says why meaning found nothing.
  server.stop();
  // The same query as before: the passages still have their vectors in the store, but the query
  // needs the server to get its own.
  const auto stopped = find_about_line(line, "penguins");
  ASSERT_TRUE(stopped);
  EXPECT_TRUE(stopped->about.hits.empty());
  ASSERT_EQ(stopped->off.size(), 1u);
  EXPECT_EQ(stopped->off[0].reason, helper::Off::Reason::meaning_error);
  EXPECT_NE(stopped->off[0].text.find(server.url()), std::string::npos) << stopped->off[0].text;
}


// The embedding requests a server received: the number of texts in each.
std::vector<std::size_t> embed_request_sizes(const FakeEmbedServer& server) {
  std::vector<std::size_t> sizes;
  // Only requests that carry texts count. contains is false for a body that is no object, so other
  // requests, such as the one for the model list, drop out.
  for (const FakeRequest& r : server.requests())
    if (r.head.find("/api/embed") != std::string::npos && r.body.contains("input")) sizes.push_back(r.body["input"].size());
  return sizes;
}

// A Markdown text of `sections` headed sections, one passage each.
std::string headed_sections(const std::string& topic, int sections) {
  std::string text;
  // Counts from 1, because the heading "Part 1" is looked for in the first text sent.
  for (int i = 1; i <= sections; ++i)
    text += "# Part " + std::to_string(i) + "\n\nthe " + topic + " walks along the icy shore today\n\n";
  return text;
}

// A helper over `docs`, its server at `server`, with search by meaning on.
void meaning_config(HelperHome& home, const FakeEmbedServer& server) {
  std::filesystem::create_directories(home.dir / "docs");
  home.write_config("[search]\nname_roots = []\ntext = true\ntext_roots = [\"" + (home.dir / "docs").string() +
                    "\"]\nmeaning = true\nmeaning_engine = \"ollama\"\nmeaning_url = \"" + server.url() +
                    "\"\nmeaning_model = \"m\"\n");
}

TEST(HelperMeaning, PassagesOfSeveralFilesShareRequestsAndEqualFilesShareOneDigest) {
  FakeEmbedServer server(ollama_answer(meaning_topic_vector));
  HelperHome home;
  meaning_config(home, server);
  const auto docs = home.dir / "docs";
  written_minutes_ago(docs / "a.md", headed_sections("penguin", 35), std::chrono::minutes(10));
  written_minutes_ago(docs / "b.md", headed_sections("penguin", 35), std::chrono::minutes(10));

  HelperProcess helper(home);
  ASSERT_TRUE(wait_for_address(home, kMeaningHelperStart));
  ASSERT_TRUE(embedded_within(std::chrono::seconds(60), [&] {
    return helper_store_int(home, "SELECT count(*) FROM files WHERE embedded = 1") == 2;
  }));
  // 70 passages of two files: two full requests and the rest.
  EXPECT_EQ(embed_request_sizes(server), (std::vector<std::size_t>{32, 32, 6}));
  EXPECT_EQ(helper_store_int(home, "SELECT count(*) FROM chunks"), 70);
  std::string first;
  for (const FakeRequest& r : server.requests())
    if (first.empty() && r.head.find("/api/embed") != std::string::npos) first = r.body.at("input").at(0).get<std::string>();
  // Each text sent starts with the file's name, its folder and the heading, parted by middle dots.
  // Either file may be taken first.
  EXPECT_TRUE(first.starts_with("a.md \xC2\xB7 docs \xC2\xB7 Part 1\n") ||
              first.starts_with("b.md \xC2\xB7 docs \xC2\xB7 Part 1\n"))
      << first;

  // Digests are waited for on their own, as embedded = 1 does not say that they are written.
  ASSERT_TRUE(embedded_within(std::chrono::seconds(30), [&] {
    return helper_store_int(home, "SELECT count(*) FROM hashes") == 2;
  }));
  EXPECT_EQ(helper_store_int(home, "SELECT count(DISTINCT hash) FROM hashes"), 1);
  // An outside tool works out the BLAKE3 digest to compare with, so b3sum must be installed. It
  // ends its output with a newline, hence the one added below.
  ProcessCommand b3sum("b3sum");
  b3sum.arg("--no-names").arg((docs / "a.md").string());
  auto run = spawn_with_pipes(b3sum, 60, 1 << 16);
  ASSERT_TRUE(run.ok() && run->success()) << "b3sum did not run";
  EXPECT_EQ(helper_store_text(home, "SELECT hash FROM hashes LIMIT 1") + "\n", run->out);
}

TEST(HelperMeaning, AnAnswerThatDoesNotFitTheFilesOfARequestIsAskedAgainFileByFile) {
  // Inputs of several files get one vector too few; a file alone gets its own.
  FakeEmbedServer server([](const FakeRequest& request) -> std::pair<int, std::string> {
    if (!request.body.is_object()) return {404, "{}"};  // the model list: no digest
    const nlohmann::json* inputs = testing::request_inputs(request);
    if (!inputs) return testing::no_inputs_answer();
    std::set<std::string> files;
    for (const auto& input : *inputs) {
      const std::string text = input.get<std::string>();
      // A text starts with its file's name, so the part up to the first space tells the files
      // apart; the names used here must hold no spaces.
      files.insert(text.substr(0, text.find(' ')));
    }
    nlohmann::json embeddings = nlohmann::json::array();
    for (std::size_t i = 0; i < inputs->size(); ++i) embeddings.push_back({0.5, 0.5});
    // The nine passages of three files get eight vectors, so the helper cannot tell which vector
    // belongs to which passage.
    if (files.size() > 1) embeddings.erase(embeddings.end() - 1);
    return {200, nlohmann::json{{"embeddings", embeddings}}.dump()};
  });
  HelperHome home;
  meaning_config(home, server);
  for (const char* name : {"one.md", "two.md", "three.md"})
    written_minutes_ago(home.dir / "docs" / name, headed_sections(name, 3), std::chrono::minutes(10));

  HelperProcess helper(home);
  ASSERT_TRUE(wait_for_address(home, kMeaningHelperStart));
  ASSERT_TRUE(embedded_within(std::chrono::seconds(60), [&] {
    // Waits for any outcome, not just success, so a file marked as failed shows in the next check
    // at once and does not use up the 60 s.
    return helper_store_int(home, "SELECT count(*) FROM files WHERE embedded IS NOT NULL") == 3;
  }));
  EXPECT_EQ(helper_store_int(home, "SELECT count(*) FROM files WHERE embedded = 1"), 3);
  EXPECT_EQ(helper_store_int(home, "SELECT count(*) FROM chunks"), 9);
  // All 9 passages fit in one request of up to 32; after its answer falls short, each file is sent
  // alone with its 3.
  EXPECT_EQ(embed_request_sizes(server), (std::vector<std::size_t>{9, 3, 3, 3}));
}

}  // namespace
}  // namespace quendral::testing

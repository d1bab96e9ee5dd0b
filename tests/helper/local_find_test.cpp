// A find answered without a helper: the kind from the prefix, names from
// the program's own index, and the note on why words were not searched.
#include "core/helper/local_find.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "core/helper/dispatch.h"
#include "core/helper/helper_state.h"
#include "core/helper/reply.h"
#include "core/index/name_index_build.h"
#include "core/index/name_index_handle.h"
#include "tests/support/fake_helper.h"
#include "tests/support/name_index_builder.h"
#include "tests/support/scratch.h"

namespace quendral::helper {
namespace {

using Reason = Off::Reason;

class LocalFind : public ::testing::Test {
 protected:
  void SetUp() override {
    names.index = quendral::testing::NameIndexBuilder()
                      .root("/r")
                      .add("/r/docs/report 2024.pdf")
                      .add("/r/docs/invoice.pdf")
                      .add("/r/notes.md")
                      .build();
  }
  static Request::Find find(std::string query, FindKind kind = FindKind::all) {
    return Request::Find{std::move(query), std::nullopt, kind, 10};
  }
  static std::vector<Reason> reasons(const Found& found) {
    std::vector<Reason> out;
    for (const Off& off : found.off) out.push_back(off.reason);
    return out;
  }
  SharedNameIndex names;
};

TEST_F(LocalFind, PrefixKindAndShapeChooseNamesAndNote) {
  struct Case {
    const char* query;
    FindKind kind;
    bool text_on;
    std::size_t names;
    std::vector<Reason> off;
  };
  const Case cases[] = {
      {"? where is it", FindKind::all, true, 0, {}},
      {"text: word", FindKind::all, true, 0, {Reason::no_helper}},
      {"TEXT: word", FindKind::names, false, 0, {Reason::text_off}},
      {"about: pdf", FindKind::all, true, 0, {Reason::no_helper}},
      {"*.pdf", FindKind::all, true, 2, {}},
      {"report 2024", FindKind::all, true, 1, {Reason::no_helper}},
      {"report 2024", FindKind::all, false, 1, {Reason::text_off}},
      {"invoice", FindKind::names, true, 1, {}},
      {"   ", FindKind::all, true, 0, {}},
      {"about:", FindKind::all, true, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const Found found = find_without_helper(find(c.query, c.kind), c.text_on, &names);
    EXPECT_EQ(found.names.hits.size(), c.names);
    EXPECT_EQ(found.names.total, c.names);
    EXPECT_EQ(reasons(found), c.off);
    EXPECT_TRUE(found.in_files.hits.empty() && found.about.hits.empty() && found.history.hits.empty());
  }
}

TEST_F(LocalFind, ScopeAndRowsLimitTheNames) {
  Request::Find scoped = find("*.pdf");
  scoped.scope = "/r/docs";
  scoped.rows = 1;
  const Found found = find_without_helper(scoped, true, &names);
  ASSERT_EQ(found.names.hits.size(), 1u);
  EXPECT_EQ(found.names.total, 2u);
  EXPECT_TRUE(found.names.hits[0].path.string().starts_with("/r/docs/"));
}

// Names of a folder on disk, indexed as the program indexes them: "?"
// stands for one character however many bytes it takes, and a letter
// whose lower case is longer (the capital dotted I) does not keep the
// name's other letters from being folded.
TEST(LocalFindNames, WildcardsAndFoldingGoByCharacter) {
  quendral::testing::ScratchDir dir;
  for (const char* name : {"caf\xC3\xA9_zqx.txt", "\xC3\x84rger_\xC4\xB0zqy.txt", "\xC3\x84rger_zqy.txt"})
    std::ofstream(dir.path() / name) << "x";
  SharedNameIndex names;
  names.index = build_name_index({dir.path().string()}, {}, nullptr, nullptr);
  const struct {
    const char* query;
    std::vector<std::string> found;
  } cases[] = {
      {"caf?_zqx.txt", {"caf\xC3\xA9_zqx.txt"}},
      {"caf??_zqx.txt", {}},
      {"\xC3\xA4rger_", {"\xC3\x84rger_zqy.txt", "\xC3\x84rger_\xC4\xB0zqy.txt"}},
      {"\xC3\x84RGER_\xC4\xB0", {"\xC3\x84rger_\xC4\xB0zqy.txt"}},
      {"*rger_?zqy.txt", {"\xC3\x84rger_\xC4\xB0zqy.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    const Found found =
        find_without_helper(Request::Find{c.query, std::nullopt, FindKind::names, 10}, true, &names);
    std::vector<std::string> got;
    for (const auto& hit : found.names.hits) got.push_back(hit.path.filename().string());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.found);
  }
}

TEST_F(LocalFind, AConnectedHelperThatGaveNoFoundLeavesNoNamesButTheNote) {
  const Found found = find_without_helper(find("report 2024"), true, nullptr);
  EXPECT_TRUE(found.names.hits.empty());
  EXPECT_EQ(reasons(found), std::vector<Reason>{Reason::no_helper});
}

TEST(AnswerFind, TheHelpersFoundIsTheAnswerAsItCame) {
  quendral::testing::ScratchDir cache;
  quendral::testing::FakeHelper fake{cache.path(), [](const Request& r, int) -> std::optional<std::string> {
    if (std::holds_alternative<Request::Hello>(r.value)) return R"({"re":"hello","same":true,"newer":null})";
    Found found;
    found.in_files.hits.push_back(Hit{"/x/zebra-notes.txt", false, std::string("a \x01quokka\x02 b"), std::nullopt});
    found.in_files.total = 1;
    Reply reply;
    reply.value = found;
    std::string line;
    if (!write_reply_json(reply, line)) return std::nullopt;
    return line;
  }};
  auto client = make_helper_client(default_search_config(), cache.path(), nullptr, [] { return false; });
  const Found found = answer_find(*client, Request::Find{"text: quokka", std::nullopt, FindKind::all, 5});
  ASSERT_EQ(found.in_files.hits.size(), 1u);
  EXPECT_EQ(found.in_files.hits[0].snippet, std::string("a \x01quokka\x02 b"));
  EXPECT_TRUE(found.off.empty());
  EXPECT_FALSE(client->uses_own_name_index());
}

// A helper that runs but gives no "found" (here it closes the connection
// on the find) is no missing helper: the note says it did not answer, and
// the program does not start indexing names by itself beside it.
TEST(AnswerFind, AHelperThatGivesNoAnswerIsNotSaidToBeMissing) {
  quendral::testing::ScratchDir cache;
  quendral::testing::FakeHelper fake{cache.path(), [](const Request& r, int) -> std::optional<std::string> {
    if (std::holds_alternative<Request::Hello>(r.value)) return R"({"re":"hello","same":true,"newer":null})";
    return std::nullopt;
  }};
  auto client = make_helper_client(default_search_config(), cache.path(), nullptr, [] { return false; });
  const Found found = answer_find(*client, Request::Find{"report 2024", std::nullopt, FindKind::all, 5});
  EXPECT_EQ(found.off, std::vector<Off>{Off::of(Reason::no_answer)});
  EXPECT_FALSE(client->uses_own_name_index());
}

// The worker's find in two turns: names and words asked for without the
// search by meaning and handed on, then the whole find over a connection of
// its own; a helper that answers the first turn only leaves its hits with
// the reason, and a whole find no longer wanted is not waited for.
TEST(AnswerFind, InTwoTurnsTheNamesAndWordsComeFirst) {
  enum class Second { Answered, Closed, Held };
  struct Case {
    Second second;
    bool go_on;
  };
  for (const Case c : {Case{Second::Answered, true}, Case{Second::Closed, true}, Case{Second::Answered, false},
                       Case{Second::Held, true}}) {
    quendral::testing::ScratchDir cache;
    std::vector<bool> asked_later;
    std::atomic<bool> released{false};
    quendral::testing::FakeHelper fake{
        cache.path(),
        [&](const Request& r, int) -> std::optional<std::string> {
          if (std::holds_alternative<Request::Hello>(r.value)) return R"({"re":"hello","same":true,"newer":null})";
          const auto* find = std::get_if<Request::Find>(&r.value);
          if (find == nullptr) return std::nullopt;
          asked_later.push_back(find->about_later);
          if (!find->about_later && c.second == Second::Closed) return std::nullopt;
          if (!find->about_later && c.second == Second::Held) {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!released && std::chrono::steady_clock::now() < end)
              std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return std::nullopt;
          }
          Found found;
          found.names.hits.push_back(Hit{"/x/rhubarb.md", false, std::nullopt, std::nullopt});
          found.names.total = 1;
          if (!find->about_later) {
            found.about.hits.push_back(Hit{"/x/garden.txt", false, std::string("the beds"), 0.8F});
            found.about.total = 1;
          }
          found.about_later = find->about_later;
          Reply reply;
          reply.value = found;
          std::string line;
          if (!write_reply_json(reply, line)) return std::nullopt;
          return line;
        },
        quendral::testing::FakeHelper::Serving::SideBySide};
    auto client = make_helper_client(default_search_config(), cache.path(), nullptr, [] { return false; });
    std::vector<Found> handed;
    int asked_wanted = 0;
    std::optional<HelperConnection> own;
    const auto began = std::chrono::steady_clock::now();
    const std::optional<Found> whole = answer_find_in_turns(
        *client, Request::Find{"rhubarb", std::nullopt, FindKind::all, 5},
        [&](const Found& so_far) {
          handed.push_back(so_far);
          return c.go_on;
        },
        [&] { return ++asked_wanted < 3 || c.second != Second::Held; }, own);
    const auto took = std::chrono::steady_clock::now() - began;
    released = true;
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_TRUE(handed[0].about_later);
    EXPECT_EQ(handed[0].names.hits.size(), 1u);
    if (!c.go_on) {
      EXPECT_FALSE(whole);
      EXPECT_EQ(asked_later, std::vector<bool>{true});
      continue;
    }
    if (c.second == Second::Held) {
      // Given up after the third question, long before the helper's time.
      EXPECT_FALSE(whole);
      EXPECT_FALSE(own);
      EXPECT_LT(took, std::chrono::seconds(2));
      continue;
    }
    ASSERT_TRUE(whole);
    EXPECT_FALSE(whole->about_later);
    EXPECT_EQ(whole->names.hits.size(), 1u);
    if (c.second == Second::Answered) {
      EXPECT_EQ(whole->about.hits.size(), 1u);
      EXPECT_TRUE(whole->off.empty());
      // The whole find went over the caller's connection, which stays open
      // for the next one; the client's own is left free meanwhile.
      EXPECT_TRUE(own);
      EXPECT_EQ(fake.connections(), 2);
    } else {
      EXPECT_TRUE(whole->about.hits.empty());
      EXPECT_EQ(whole->off, std::vector<Off>{Off::of(Reason::no_answer)});
    }
    EXPECT_EQ(asked_later.front(), true);
    EXPECT_EQ(asked_later.back(), false);
  }
}

TEST(AnswerFind, AfterOneLocalNameSearchLaterFindsStayLocal) {
  quendral::testing::ScratchDir cache;
  SearchConfig search = default_search_config();
  std::filesystem::create_directories(cache.path() / "roots");
  std::ofstream(cache.path() / "roots" / "a.pdf") << "x";
  search.name_roots = {(cache.path() / "roots").string()};
  auto client = make_helper_client(search, cache.path(), nullptr, [] { return false; });
  client->reach.limit = std::chrono::milliseconds(0);

  const Found first = answer_find(*client, Request::Find{"*.pdf", std::nullopt, FindKind::all, 5});
  EXPECT_TRUE(first.off.empty());
  ASSERT_TRUE(client->uses_own_name_index());

  // A helper that turns up now is not asked: the run stays local.
  quendral::testing::FakeHelper fake{cache.path(), [](const Request&, int) -> std::optional<std::string> {
    return R"({"re":"hello","same":true,"newer":null})";
  }};
  const Found second = answer_find(*client, Request::Find{"a b", std::nullopt, FindKind::all, 5});
  EXPECT_EQ(fake.requests(), 0);
  EXPECT_EQ(second.off, std::vector<Off>{Off::of(Reason::no_helper)});
  stop_name_index_worker(*client->own_name_index());
}

// Without a helper a name that is not UTF-8 on disk (a Latin-1 é), which
// the index keeps with U+FFFD, is found as the path on disk, not as that
// text, which names no file.
TEST(AnswerFind, WithoutAHelperANameThatIsNotUtf8IsFoundAsThePathOnDisk) {
  quendral::testing::ScratchDir cache;
  SearchConfig search = default_search_config();
  const std::filesystem::path roots = cache.path() / "roots";
  std::filesystem::create_directories(roots / "docs");
  const std::vector<std::string> files = {(roots / "caf\xe9.txt").native(), (roots / "docs" / "caf\xe9 2.txt").native()};
  for (const std::string& file : files) std::ofstream(file) << "latin1 content\n";
  search.name_roots = {roots.string()};
  auto client = make_helper_client(search, cache.path(), nullptr, [] { return false; });
  client->reach.limit = std::chrono::milliseconds(0);

  const Request::Find find{"caf", std::nullopt, FindKind::names, 5};
  // The first find starts the program's own index; asked again once it is
  // built, as the find worker asks when the index's state changes.
  (void)answer_find(*client, find);
  ASSERT_TRUE(client->uses_own_name_index());
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (client->own_name_index()->state.load() != NameIndexState::ready && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const Found found = answer_find(*client, find);
  std::vector<std::string> paths;
  for (const Hit& hit : found.names.hits) paths.push_back(hit.path.native());
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, files);
  stop_name_index_worker(*client->own_name_index());
}

// Without a helper the program reads its own index.bin in place. Another
// program emptying that file under it must not end the program (the pages
// past the new end would fault when a find reads them): the index is built
// again and later finds find the names as before.
TEST(AnswerFind, WithoutAHelperAnIndexBinEmptiedUnderTheProgramIsBuiltAgain) {
  quendral::testing::ScratchDir cache;
  SearchConfig search = default_search_config();
  const std::filesystem::path roots = cache.path() / "roots";
  std::filesystem::create_directories(roots / "docs");
  std::ofstream(roots / "docs" / "quarry.txt") << "x";
  search.name_roots = {roots.string()};
  auto client = make_helper_client(search, cache.path(), nullptr, [] { return false; });
  client->reach.limit = std::chrono::milliseconds(0);
  const std::filesystem::path index_bin = cache.path() / "index.bin";
  const auto mapped = [&] {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
      if (line.ends_with(" " + index_bin.string())) return true;
    return false;
  };
  const auto found = [&] {
    const Found answer = answer_find(*client, Request::Find{"quarry", std::nullopt, FindKind::names, 5});
    std::vector<std::string> paths;
    for (const Hit& hit : answer.names.hits) paths.push_back(hit.path.string());
    return paths;
  };
  const std::vector<std::string> quarry = {(roots / "docs" / "quarry.txt").string()};
  const auto until = [](std::chrono::seconds limit, auto done) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
  };

  (void)found();
  ASSERT_TRUE(client->uses_own_name_index());
  ASSERT_TRUE(until(std::chrono::seconds(20), [&] {
    return client->own_name_index()->state.load() == NameIndexState::ready && mapped();
  }));
  ASSERT_EQ(found(), quarry);

  ASSERT_EQ(::truncate(index_bin.c_str(), 0), 0);
  EXPECT_TRUE(until(std::chrono::seconds(20), [&] { return found() == quarry; }));
  EXPECT_TRUE(until(std::chrono::seconds(20), [&] { return std::filesystem::file_size(index_bin) > 0 && mapped(); }));
  stop_name_index_worker(*client->own_name_index());
}

// An Ollama store made under `dir` with one model, llama3:8b, whose
// weights are the blob sha256-aa; the environment finds only this store.
std::filesystem::path ollama_store_in(const quendral::testing::ScratchDir& dir, quendral::testing::ScopedEnv& env) {
  const std::filesystem::path store = dir / "ollama";
  env.only_home(dir.path().string()).set("OLLAMA_MODELS", store.string()).unset("HF_HUB_CACHE").unset("HF_HOME");
  std::filesystem::create_directories(store / "blobs");
  std::filesystem::create_directories(store / "manifests/registry.ollama.ai/library/llama3");
  std::ofstream(store / "manifests/registry.ollama.ai/library/llama3/8b")
      << R"({"layers":[{"mediaType":"application/vnd.ollama.image.model","digest":"sha256:aa"}]})";
  std::ofstream(store / "blobs/sha256-aa") << "GGUF";
  return store;
}

// A model's blobs in an Ollama store are found by the model's name, ahead
// of the names the index found; a pattern does not look in the stores.
TEST(LocalFindModels, ModelBlobsAreFoundByTheirModelName) {
  quendral::testing::ScratchDir dir;
  quendral::testing::ScopedEnv env;
  const std::filesystem::path store = ollama_store_in(dir, env);
  SharedNameIndex names;
  names.index = quendral::testing::NameIndexBuilder().root("/r").add("/r/llama 8b notes.txt").build();

  const Found found = find_without_helper(Request::Find{"Llama 8B", std::nullopt, FindKind::all, 10}, true, &names);
  ASSERT_EQ(found.names.hits.size(), 2u);
  EXPECT_EQ(found.names.hits[0].path, store / "blobs/sha256-aa");
  EXPECT_EQ(found.names.hits[0].snippet, "\x01llama3:8b\x02");
  EXPECT_EQ(found.names.hits[1].path, "/r/llama 8b notes.txt");
  EXPECT_EQ(found.names.total, 2u);

  const Found pattern = find_without_helper(Request::Find{"llama*", std::nullopt, FindKind::all, 10}, true, &names);
  EXPECT_EQ(pattern.names.hits.size(), 1u);
}

// The search helper's find request answers with the same blobs.
TEST(LocalFindModels, TheHelpersFindRequestFindsModelBlobsToo) {
  quendral::testing::ScratchDir dir;
  quendral::testing::ScopedEnv env;
  const std::filesystem::path store = ollama_store_in(dir, env);
  HelperState state = fresh_helper_state();
  std::optional<Reply> reply =
      dispatch_request(state, Request{Request::Find{"llama3 8b", std::nullopt, FindKind::names, 10}}, -1);
  ASSERT_TRUE(reply);
  const Found* found = std::get_if<Found>(&reply->value);
  ASSERT_NE(found, nullptr);
  ASSERT_FALSE(found->names.hits.empty());
  EXPECT_EQ(found->names.hits[0].path, store / "blobs/sha256-aa");
}

}  // namespace
}  // namespace quendral::helper

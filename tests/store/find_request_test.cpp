/*
 * Checks how handle_find turns one query into an answer with separate groups for names, words in
 * files, meaning and history, plus the reasons why a part was off. The names come from a small
 * index built in SetUp, the words from files each test adds to the fixture's store, and the hits
 * by meaning from callbacks in FindSources that stand in for a model. The store starts with
 * meaning off, so tests of that part switch it on first. Some tests call the layers below
 * directly: the query builders, the full text search, the snippet maker and the rank fusion.
 */
#include "core/store/find_request.h"

#include <gtest/gtest.h>

#include "core/store/full_text_search.h"
#include "tests/store/store_fixture.h"
#include "tests/support/name_index_builder.h"

namespace quendral {
namespace {

// Keeps the order of the hits, so comparing the result with a list checks the ranking as well as
// the content.
std::vector<std::string> paths_of(const FindGroup& g) {
  std::vector<std::string> out;
  for (const auto& h : g.hits) out.push_back(h.path);
  return out;
}

class FindRequestTest : public testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    names.index = testing::NameIndexBuilder()
                      .root("/r")
                      .add("/r/apple.txt")
                      .add("/r/docs/report.pdf")
                      .add("/r/docs/scan.pdf")
                      .build();
  }
  // Leaves the last field of FindRequest, which puts off the search by meaning, at its default.
  // The test that needs it builds its own request.
  FindAnswer find(std::string query, QueryKind kind = QueryKind::All, std::uint64_t rows = 50,
                  std::optional<std::string> scope = std::nullopt, const FindSources& sources = {}) {
    return handle_find(names, store.get(), read_folders, FindRequest{std::move(query), std::move(scope), kind, rows},
                       sources);
  }

  SharedNameIndex names;
  // Decides which scopes may search file contents: one inside a listed folder or one that holds
  // it.
  std::vector<std::string> read_folders{"/r"};
};

TEST_F(FindRequestTest, QueriesThatSearchNothingGiveTheEmptyAnswer) {
  // The text repeats the words of the first query, so a search that ran by mistake would have
  // something to find.
  add_file("/r/a.txt", 1, 1, "what is this");
  for (const char* q : {"?what is this", "text:", "   "}) {
    const FindAnswer a = find(q);
    EXPECT_TRUE(a.names.hits.empty() && a.in_files.hits.empty() && a.about.hits.empty() && a.history.hits.empty())
        << q;
    EXPECT_EQ(a.names.total + a.in_files.total, 0u) << q;
    EXPECT_TRUE(a.off.empty()) << q;
  }
}

TEST_F(FindRequestTest, APatternSearchesNamesOnly) {
  // The stored text holds the word "pdf", so a pattern that leaked into the word search would show
  // up as a hit.
  add_file("/r/docs/report.pdf", 1, 1, "pdf words");
  const FindAnswer a = find("*.pdf");
  EXPECT_EQ(paths_of(a.names), (std::vector<std::string>{"/r/docs/report.pdf", "/r/docs/scan.pdf"}));
  EXPECT_TRUE(a.in_files.hits.empty());
  EXPECT_TRUE(a.off.empty());  // no "meaning_off" either
}

TEST_F(FindRequestTest, WordsAreFoundInFilesWithMeaningOff) {
  add_file("/r/a.txt", 1, 1, "the quarterly invoice is due");
  add_file("/r/b.txt", 1, 1, "nothing here");
  const FindAnswer a = find("invoice");
  EXPECT_EQ(paths_of(a.in_files), std::vector<std::string>{"/r/a.txt"});
  EXPECT_EQ(a.in_files.total, 1u);
  ASSERT_TRUE(a.in_files.hits[0].snippet);
  // The bytes 1 and 2 enclose each matched word in a snippet.
  EXPECT_NE(a.in_files.hits[0].snippet->find("\x01invoice\x02"), std::string::npos);
  // Having found something does not silence the reason: the answer still says that meaning was
  // off.
  EXPECT_EQ(a.off, (std::vector<FindOff>{{FindOffReason::MeaningOff, std::nullopt}}));
  // The last word is also a prefix.
  EXPECT_EQ(find("quarterly inv").in_files.total, 1u);
  // A names request never reaches the store.
  EXPECT_TRUE(find("invoice", QueryKind::Names).off.empty());
}

TEST_F(FindRequestTest, FewHitsBringTheWiderPass) {
  // The first pass wants every word, since FTS5 reads quoted words side by side as AND. The star
  // makes the last one a prefix, for a word still being typed.
  EXPECT_EQ(first_pass_query(text_words("annual \"report\" 2024")), "\"annual\" \"report\" \"2024\"*");
  // The wider pass joins the words with OR and leaves out the short ones: "red" goes, "tree"
  // stays. When no word is left, as for "a bc", there is no wider query at all.
  EXPECT_EQ(wider_pass_query(text_words("red apple tree")), "\"apple\" OR \"tree\"*");
  EXPECT_EQ(wider_pass_query(text_words("tree red apple")), "\"tree\" OR \"apple\"*");
  EXPECT_EQ(wider_pass_query(text_words("a bc")), std::nullopt);
  for (int i = 0; i < 4; ++i) add_file("/r/all" + std::to_string(i), 1, 1, "a red apple tree");
  for (int i = 0; i < 3; ++i) add_file("/r/some" + std::to_string(i), 1, 1, "an apple pie");
  // Holds only the word that the wider query drops, so neither pass finds it and the total is 4 +
  // 3 = 7.
  add_file("/r/red", 1, 1, "red only");
  const FindAnswer a = find("red apple tree");
  const auto hits = paths_of(a.in_files);
  ASSERT_EQ(hits.size(), 7u);
  // With meaning off the wider pass's hits follow the first pass's.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(hits[static_cast<std::size_t>(i)].substr(0, 6), "/r/all");
  for (int i = 4; i < 7; ++i) EXPECT_EQ(hits[static_cast<std::size_t>(i)].substr(0, 7), "/r/some");
  EXPECT_EQ(a.in_files.total, 7u);
}

// Ten hits of every word are enough: the files with only some of them are
// not looked for.
TEST_F(FindRequestTest, TenHitsLeaveTheWiderPassOut) {
  for (int i = 0; i < 10; ++i) add_file("/r/all" + std::to_string(i), 1, 1, "a red apple tree");
  for (int i = 0; i < 3; ++i) add_file("/r/some" + std::to_string(i), 1, 1, "an apple pie");
  const FindAnswer a = find("red apple tree");
  // Had the wider pass run, the three "some" files would make this 13.
  EXPECT_EQ(a.in_files.total, 10u);
  for (const std::string& path : paths_of(a.in_files)) EXPECT_TRUE(path.starts_with("/r/all")) << path;
}

TEST_F(FindRequestTest, HistoryEntriesGetTheirOwnGroupAndTotals) {
  // 50 matches; the five history entries rank first.
  for (int i = 0; i < 5; ++i)
    add_file("git:/r/@history/00000000000" + std::to_string(i), 0, 1,
             "Commit " + std::to_string(i) + "\ninvoice invoice invoice");
  for (int i = 0; i < 45; ++i)
    add_file("/r/f" + std::to_string(i), 1, 1, "an invoice among many other words of text " + std::to_string(i));
  const FindAnswer a = find("invoice", QueryKind::All, 5);  // 20 rows asked of the store
  // Of the 20 rows fetched, 5 are history and 15 are files. The files are then cut to the 5 rows
  // asked for, while the total still counts all 45.
  EXPECT_EQ(a.in_files.hits.size(), 5u);
  EXPECT_EQ(a.in_files.total, 45u);  // max(15, 50 - 5)
  EXPECT_EQ(a.history.hits.size(), 5u);
  EXPECT_EQ(a.history.total, 5u);
  // The "git:" in front of the stored key is gone from the path in the answer.
  for (const auto& h : a.history.hits) EXPECT_TRUE(h.path.starts_with("/r/@history/")) << h.path;
}

TEST_F(FindRequestTest, AHistoryHitIsLedByItsSubject) {
  std::string body = "Fix the parser\n";
  // Puts enough words between the subject and the match that the snippet around "tokenizer" does
  // not reach back to the subject, which then has to be put in front.
  for (int i = 0; i < 60; ++i) body += "filler" + std::to_string(i) + " ";
  body += "tokenizer";
  add_file("git:/r/@history/0123456789ab", 0, 1, body);
  const FindAnswer a = find("tokenizer", QueryKind::InFiles);
  ASSERT_EQ(a.history.hits.size(), 1u);
  EXPECT_EQ(a.history.hits[0].path, "/r/@history/0123456789ab");
  const std::string& snippet = *a.history.hits[0].snippet;
  EXPECT_TRUE(snippet.starts_with("Fix the parser · ")) << snippet;
  EXPECT_NE(snippet.find("\x01tokenizer\x02"), std::string::npos);
  EXPECT_TRUE(a.in_files.hits.empty());

  // A snippet that holds the subject is shown as it is, white space collapsed.
  EXPECT_EQ(text_hit_from_row("git:/r/@history/1", "\x01" "Fix\x02 the  parser\n now", std::string("Fix the parser"))
                .snippet,
            "\x01" "Fix\x02 the parser now");
  // Outside the history a subject is not used, even when one is given. The white space is still
  // collapsed.
  EXPECT_EQ(text_hit_from_row("/r/x", "a \t b", std::string("ignored")).snippet, "a b");
}

TEST_F(FindRequestTest, UserTextIsOnlyEverBound) {
  add_file("/r/a.txt", 1, 1, "drop table files or not");
  // SQL and FTS5 syntax in the query are words like any other.
  for (const char* q : {"x'); DROP TABLE files; --", "NEAR(drop table)", "body:drop", "drop -table", "\"drop\" OR"}) {
    const FindAnswer a = find(q, QueryKind::InFiles);
    // Some of these find the file and some find nothing. What matters is that none fails or
    // matches more than the one file.
    EXPECT_LE(a.in_files.total, 1u) << q;
  }
  EXPECT_EQ(find("drop table", QueryKind::InFiles).in_files.total, 1u);
  // The row is still there, so the DROP TABLE above was not run as SQL.
  EXPECT_EQ(count("SELECT count(*) FROM files"), 1);
}

TEST_F(FindRequestTest, AScopeOutsideTheReadFoldersSearchesNamesOnly) {
  add_file("/r/docs/a.txt", 1, 1, "report");
  const FindAnswer a = find("report", QueryKind::All, 50, "/elsewhere");
  EXPECT_TRUE(a.names.hits.empty());
  // The reason names the refused scope. It is the only one listed: meaning is off too, but with no
  // contents to search that is not reported.
  EXPECT_EQ(a.off, (std::vector<FindOff>{{FindOffReason::NotRead, "/elsewhere"}}));
  // A scope inside a read folder, or holding one, passes.
  EXPECT_EQ(find("report", QueryKind::All, 50, "/r/docs").in_files.total, 1u);
  EXPECT_EQ(find("report", QueryKind::All, 50, "/").in_files.total, 1u);
  EXPECT_EQ(paths_of(find("report", QueryKind::All, 50, "/r/docs").names),
            std::vector<std::string>{"/r/docs/report.pdf"});
}

TEST_F(FindRequestTest, TheReasonGivenInPlaceOfTheStoreIsPassedOn) {
  // The second argument is either a store or the reason there is none. Names do not need the
  // store, so they are still answered.
  const FindAnswer a = handle_find(names, FindOff{FindOffReason::TextOff, std::nullopt}, read_folders,
                                   FindRequest{"report", std::nullopt, QueryKind::All, 10});
  EXPECT_EQ(paths_of(a.names), std::vector<std::string>{"/r/docs/report.pdf"});
  EXPECT_EQ(a.off, (std::vector<FindOff>{{FindOffReason::TextOff, std::nullopt}}));
}

TEST_F(FindRequestTest, ScopesAndWithheldFoldersAreKeyRanges) {
  add_file("/r/in/a", 1, 1, "needle");
  // Shares the letters "/r/in" with the scope searched below but lies outside it. The slash that
  // ends the scope keeps it out.
  add_file("/r/inside/b", 1, 1, "needle");
  // Its key starts with "git:" and so sorts far from "/r/in/". A scope has to cover both forms of
  // key to find it.
  add_file("git:/r/in/repo/@history/0123", 0, 1, "subject\nneedle");
  add_file("/r/offline/c", 1, 1, "needle");
  {
    // The list of withheld folders is changed under its lock, and the block releases it before the
    // searches start.
    std::lock_guard lock(store->withheld_lock);
    store->withheld_folders = {"/r/offline"};
  }
  // Four files hold the word and the one in the withheld folder is left out. A negative limit
  // means no limit, as in SQLite.
  EXPECT_EQ(full_text_search(*store, "\"needle\"", std::nullopt, -1).count, 3u);
  const TextSearch scoped = full_text_search(*store, "\"needle\"", std::string("/r/in/"), -1);
  EXPECT_EQ(scoped.count, 2u);
  std::vector<std::string> paths;
  for (const auto& h : scoped.hits) paths.push_back(h.path);
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{"/r/in/a", "/r/in/repo/@history/0123"}));
  // A scope that reads like SQL is only ever a bound key.
  EXPECT_EQ(full_text_search(*store, "\"needle\"", std::string("/r' OR 1=1 --"), -1).count, 0u);
}

TEST_F(FindRequestTest, AQueryTheTableRejectsFindsNothing) {
  add_file("/r/a", 1, 1, "needle");
  // The quote is left open, which FTS5 rejects as a syntax error. The caller sees an empty result
  // instead of a failure.
  const TextSearch bad = full_text_search(*store, "\"unclosed AND", std::nullopt, 10);
  EXPECT_EQ(bad.count, 0u);
  EXPECT_TRUE(bad.hits.empty());
  EXPECT_EQ(full_text_search(*store, "\"needle\"", std::nullopt, 0).hits.size(), 0u);
  // The count does not depend on the limit: no rows are asked for, yet the one match is counted.
  EXPECT_EQ(full_text_search(*store, "\"needle\"", std::nullopt, 0).count, 1u);
}

TEST_F(FindRequestTest, MeaningHitsAreFusedWithTextHits) {
  add_file("/r/both", 1, 1, "green apple orchard");
  add_file("/r/text-only", 1, 1, "green apple orchard notes");
  add_file("/r/wider-only", 1, 1, "an orchard");
  add_file("/r/wider-and-meaning", 1, 1, "orchard trees");
  store->meaning_on = true;
  FindSources sources;
  sources.about_files = [](std::string_view, std::int64_t limit, const std::optional<std::string>&) {
    // Four times the 10 rows asked for, the same factor as in the word search, which leaves spare
    // hits for sorting into groups.
    EXPECT_EQ(limit, 40);
    std::string long_passage;
    for (int i = 0; i < 30; ++i) long_passage += "w" + std::to_string(i) + "\n";
    return std::vector<MeaningFound>{{"/r/both", 0.9f, "short  passage"},
                                     {"/r/wider-and-meaning", 0.8f, long_passage},
                                     {"/r/meaning-only", 0.7f, "x"},
                                     {"/r/@history/abc", 0.6f, "y"}};
  };
  const FindAnswer a = find("green apple orchard", QueryKind::All, 10, std::nullopt, sources);
  EXPECT_TRUE(a.off.empty());
  // The hit both found ranks first; the wider pass's hit that meaning did not
  // find is dropped, the one it found stays (text part 0, meaning part only).
  const auto in_files = paths_of(a.in_files);
  ASSERT_GE(in_files.size(), 2u);
  EXPECT_EQ(in_files.front(), "/r/both");
  EXPECT_EQ(std::count(in_files.begin(), in_files.end(), "/r/wider-only"), 0);
  EXPECT_EQ(std::count(in_files.begin(), in_files.end(), "/r/wider-and-meaning"), 1);
  // Hits by meaning alone go to this group. Those the word search also kept stay with the files,
  // and those under @history go to the history.
  EXPECT_EQ(paths_of(a.about), std::vector<std::string>{"/r/meaning-only"});
  EXPECT_EQ(a.about.hits[0].similar, 0.7f);
  EXPECT_EQ(paths_of(a.history), std::vector<std::string>{"/r/@history/abc"});

  FindLists lists;
  lists.text = {SearchHit{"/a"}, SearchHit{"/b"}, SearchHit{"/c"}};
  // The first two text hits come from the first pass. "/c" comes from the wider pass, so its place
  // in the text list earns no score.
  lists.first_count = 2;
  lists.about = {SearchHit{"/b"}, SearchHit{"/c"}};
  EXPECT_FLOAT_EQ(fused_rank_score(lists, "/a"), 1.0f / 61.0f);
  // A hit scores 1 / (60 + rank) for text and 2 / (60 + rank) for meaning, ranks counted from 1.
  // "/b" is second in the text and first by meaning, hence 1/62 + 2/61.
  EXPECT_FLOAT_EQ(fused_rank_score(lists, "/b"), 1.0f / 62.0f + 2.0f / 61.0f);
  // The slash at the end of the path is ignored in the lookup. Only the meaning part counts:
  // second place, 2/62.
  EXPECT_FLOAT_EQ(fused_rank_score(lists, "/c/"), 2.0f / 62.0f);
  EXPECT_FLOAT_EQ(fused_rank_score(lists, "/d"), 0.0f);
  // Index 2 is "/c", past first_count, so it stays only while the meaning list holds it too. With
  // the shorter list below it is dropped.
  EXPECT_TRUE(keep_text_hit(lists, 2));
  lists.about = {SearchHit{"/b"}};
  EXPECT_FALSE(keep_text_hit(lists, 2));
}

TEST_F(FindRequestTest, MeaningSnippetsAreTheFirstWordsOfThePassage) {
  add_file("/r/a", 1, 1, "unrelated");
  store->meaning_on = true;
  FindSources sources;
  sources.about_files = [](std::string_view, std::int64_t, const std::optional<std::string>&) {
    std::string passage;
    for (int i = 0; i < 25; ++i) passage += "w" + std::to_string(i) + "  ";
    return std::vector<MeaningFound>{{"/r/p", 0.5f, passage}, {"/r/q", 0.4f, " two\twords "}};
  };
  const FindAnswer a = find("about: fruit", QueryKind::All, 10, std::nullopt, sources);
  ASSERT_EQ(a.about.hits.size(), 2u);
  // The passage has 25 words, w0 to w24. The first 24 are kept, and the ellipsis shows that
  // something was cut.
  EXPECT_TRUE(a.about.hits[0].snippet->ends_with("w23 …"));
  EXPECT_EQ(a.about.hits[1].snippet, "two words");
  EXPECT_TRUE(a.in_files.hits.empty());
  // The "about:" prefix asks for meaning alone, so the names and the words are not searched.
  EXPECT_TRUE(a.names.hits.empty());
}

TEST_F(FindRequestTest, AMeaningErrorIsReportedWhenNothingWasFound) {
  store->meaning_on = true;
  {
    std::lock_guard lock(store->meaning_error_lock);
    store->meaning_error = "the model server is not answering";
  }
  // No file or name holds "pear", so the stored error can explain the empty answer.
  const FindAnswer a = find("pear", QueryKind::InFiles);
  EXPECT_EQ(a.off, (std::vector<FindOff>{{FindOffReason::MeaningError, "the model server is not answering"}}));
  store->meaning_on = false;
  // The error text is still set, but with meaning switched off that reason takes its place.
  EXPECT_EQ(find("pear", QueryKind::InFiles).off, (std::vector<FindOff>{{FindOffReason::MeaningOff, std::nullopt}}));
}

// Asked for the names and words alone, the find never runs the search by
// meaning (a model server may keep it waiting) and says that it would have,
// with no meaning error of earlier finds; where it would not run, nothing
// comes later.
TEST_F(FindRequestTest, TheSearchByMeaningCanBeLeftForLater) {
  add_file("/r/apple.txt", 1, 1, "green apple orchard");
  store->meaning_on = true;
  {
    std::lock_guard lock(store->meaning_error_lock);
    store->meaning_error = "the model server is not answering";
  }
  bool meaning_asked = false;
  FindSources sources;
  sources.about_files = [&](std::string_view, std::int64_t, const std::optional<std::string>&) {
    meaning_asked = true;
    // This hit would appear in the about group if the callback were called, so the empty group
    // below is a second check beside the flag.
    return std::vector<MeaningFound>{{"/r/pear.txt", 0.9f, "fruit"}};
  };
  const auto later = [&](std::string query, QueryKind kind) {
    // The final true asks for the search by meaning to be left for later.
    return handle_find(names, store.get(), read_folders, FindRequest{std::move(query), std::nullopt, kind, 10, true},
                       sources);
  };
  const FindAnswer a = later("apple", QueryKind::All);
  EXPECT_FALSE(meaning_asked);
  EXPECT_TRUE(a.about_later);
  EXPECT_EQ(paths_of(a.names), std::vector<std::string>{"/r/apple.txt"});
  EXPECT_EQ(paths_of(a.in_files), std::vector<std::string>{"/r/apple.txt"});
  EXPECT_TRUE(a.about.hits.empty());
  // The stored error is kept out of this answer, since the search it concerns was only put off.
  EXPECT_TRUE(a.off.empty());

  // A names request and a pattern have no search by meaning, so nothing is promised for later.
  EXPECT_FALSE(later("apple", QueryKind::Names).about_later);
  EXPECT_FALSE(later("*.txt", QueryKind::All).about_later);
  EXPECT_TRUE(later("about: fruit", QueryKind::All).about_later);
  EXPECT_FALSE(meaning_asked);
  store->meaning_on = false;
  const FindAnswer off = later("apple", QueryKind::All);
  EXPECT_FALSE(off.about_later);
  EXPECT_EQ(off.off, (std::vector<FindOff>{{FindOffReason::MeaningOff, std::nullopt}}));
}

TEST_F(FindRequestTest, ModelFilesLeadTheNamesGroup) {
  FindSources sources;
  sources.model_files = [](std::string_view, const std::optional<std::string>&, std::uint64_t) {
    return std::vector<SearchHit>{{"/models/apple.gguf"}, {"/r/apple.txt"}};
  };
  const FindAnswer a = find("apple", QueryKind::Names, 50, std::nullopt, sources);
  EXPECT_EQ(paths_of(a.names), (std::vector<std::string>{"/models/apple.gguf", "/r/apple.txt"}));
  // Two model files and one match in the name index make 3. "/r/apple.txt" is in both, so it is
  // listed once but counted twice.
  EXPECT_EQ(a.names.total, 3u);
  const FindAnswer none = find("apple", QueryKind::Names, 0, std::nullopt, sources);
  // The limit of 0 rows does not cut the model files.
  EXPECT_EQ(none.names.hits.size(), 2u);
  EXPECT_EQ(none.names.total, 3u);
  // A pattern lists no model files.
  EXPECT_EQ(paths_of(find("apple*", QueryKind::Names, 50, std::nullopt, sources).names),
            std::vector<std::string>{"/r/apple.txt"});
}

}  // namespace
}  // namespace quendral

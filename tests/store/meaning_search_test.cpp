// Stored vectors and search by meaning over a store: the byte form, the
// sign-bit scan, the cut below the best score, changes that reach the
// in-memory index while a search holds it, and the meaning pass that fills
// `chunks` through a model server.

#include <gtest/gtest.h>

#include <bit>
#include <atomic>
#include <cfloat>
#include <random>

#include "core/indexer/meaning_pass.h"
#include "core/meaning/passages.h"
#include "core/meaning/meaning_engine.h"
#include "core/store/meaning_search.h"
#include "core/store/sign_index.h"
#include "tests/store/store_fixture.h"
#include "tests/support/fake_embed_server.h"

namespace quendral::testing {
namespace {

std::string hex_of(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    if (!out.empty()) out.push_back(' ');
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

TEST(StoredVectors, QuantizedBytes) {
  const std::vector<float> mixed{0.5F, -1.0F, 0.25F};
  EXPECT_EQ(hex_of(quantize_vector(mixed)), "40 81 20 00 00 80 3f");
  const std::vector<float> zeros{0.0F, 0.0F};
  EXPECT_EQ(hex_of(quantize_vector(zeros)), "00 00 00 00 80 00");
  EXPECT_EQ(hex_of(quantize_vector(std::vector<float>{})), "00 00 80 00");
  const std::vector<float> with_nan{std::nanf(""), 2.0F};
  EXPECT_EQ(hex_of(quantize_vector(with_nan)), "00 7f 00 00 00 40");

  const std::string a = quantize_vector(mixed);
  ASSERT_TRUE(int8_cosine(a, a).has_value());
  EXPECT_NEAR(*int8_cosine(a, a), 1.0F, 1e-6);
  EXPECT_FALSE(int8_cosine(a, quantize_vector(zeros)).has_value());
  EXPECT_NEAR(exact_score(mixed, a), 0.5F * 0.5F + 1.0F + 0.25F * 0.25F, 0.01F);
  EXPECT_EQ(exact_score(zeros, a), 0.0F);  // another width
}

TEST(StoredVectors, ScoresOfManyRowsMatchEachRowsOwnToTheBit) {
  // Rows of the query's width and of others mixed, a count that leaves a
  // remainder after the groups of four: every score is the one exact_score
  // gives alone, bit for bit (a sum added in another order would differ in
  // its last bits).
  std::mt19937 random(3);
  std::normal_distribution<float> normal;
  std::vector<float> query(384);
  for (float& x : query) x = normal(random);
  std::vector<std::string> rows;
  for (std::size_t r = 0; r < 23; ++r) {
    std::vector<float> v(r % 7 == 3 ? 383 : 384);
    for (float& x : v) x = normal(random);
    rows.push_back(quantize_vector(v));
  }
  rows.push_back("");
  const std::vector<std::string_view> views(rows.begin(), rows.end());
  std::vector<float> scores(views.size(), -1.0F);
  exact_scores(query, views, scores);
  for (std::size_t r = 0; r < views.size(); ++r)
    EXPECT_EQ(std::bit_cast<std::uint32_t>(scores[r]), std::bit_cast<std::uint32_t>(exact_score(query, views[r]))) << r;
  std::vector<float> none(views.size(), -1.0F);
  exact_scores({}, views, none);
  EXPECT_EQ(none, std::vector<float>(views.size(), 0.0F));
}

TEST(StoredVectors, TheSignScanKeepsTheThousandRowsThatAgreeMost) {
  // 70,000 rows: two tasks of 65,536 and 4,464 rows. Every row disagrees
  // with the query in some bits of one of its words; ten rows in the second
  // task agree in all. The common embedding widths (6, 12 and 16 words) are
  // scanned apart from the others.
  for (const std::size_t width : {1, 6, 7, 12, 16}) {
    SignIndex index;
    std::vector<std::uint64_t> query(width);
    for (std::size_t i = 0; i < width; ++i) query[i] = 0xF0F0F0F0F0F0F0F0ULL * (i + 1);
    for (std::uint32_t r = 0; r < 70000; ++r) {
      const bool best = r >= 69000 && r % 100 == 0;
      index.files.push_back(r + 1);
      index.numbers.push_back(0);
      for (std::size_t i = 0; i < width; ++i)
        index.words.push_back(best || i != r % width ? query[i] : query[i] ^ (0x0101ULL << (r % 8)));
    }
    index.width = width;
    const auto candidates = score_vectors_parallel(index, query);
    EXPECT_EQ(candidates.size(), kMostCandidates) << width;
    std::size_t best = 0;
    for (const Candidate& c : candidates) best += (c.file - 1 >= 69000 && (c.file - 1) % 100 == 0) ? 1 : 0;
    EXPECT_EQ(best, 10u) << width;
  }

  SignIndex small;
  for (int r = 0; r < 5; ++r) sign_index_push(small, r, 0, quantize_vector(std::vector<float>(64, r - 2.0F)));
  EXPECT_EQ(small.rows(), 5u);  // an all-zero vector has its width too
  EXPECT_EQ(score_vectors_parallel(small, std::vector<std::uint64_t>{0}).size(), small.rows());
  EXPECT_TRUE(score_vectors_parallel(small, std::vector<std::uint64_t>{0, 0}).empty());
  EXPECT_FALSE(sign_index_push(small, 9, 0, quantize_vector(std::vector<float>(128, 1.0F))));
}

TEST(StoredVectors, TheCutFollowsTheModel) {
  struct Case {
    const char* model;
    float best;
    float cut;
  };
  const Case cases[] = {
      {"multilingual-e5-large", 0.90F, 0.79999995F},
      {"multilingual-e5-large", 0.80F, 0.77F},
      {"nomic-embed-text", 0.70F, 0.55F},
      {"Multilingual-E5-Large", 0.45F, 0.45F},
      {"Multilingual-E5-Large", 0.70F, 0.55F},
  };
  for (const Case& c : cases) {
    MeaningEngine engine;
    engine.server.model = c.model;
    EXPECT_FLOAT_EQ(meaning_cut(engine, c.best), c.cut) << c.model << " " << c.best;
  }
}

TEST(StoredVectors, TranslationCatalogsByNameAndFolder) {
  struct Case {
    const char* path;
    bool translation;
  };
  const Case cases[] = {
      {"/p/Locales/de.json", true}, {"/p/src/de.json", false}, {"/p/locales/de.rs", false},
      {"/anywhere/x.po", true},     {"/p/README.MD", false},   {"de.json", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_translation_file(c.path), c.translation) << c.path;
}

// A store with an engine whose server answers every text by its topic.
class MeaningStoreTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    use_model("m");
  }
  void use_model(const std::string& model) {
    SearchConfig config;
    config.meaning_engine = "ollama";
    config.meaning_url = server.url();
    config.meaning_model = model;
    std::lock_guard guard(store->meaning_engine_lock);
    store->meaning_engine = load_meaning_engine(config);
    store->meaning_on = true;
  }
  static std::vector<float> topic(const std::string& text) {
    if (text.find("penguin") != std::string::npos) return {0.9F, 0.1F, 0.0F};
    if (text.find("kettle") != std::string::npos) return {0.0F, 0.2F, 0.9F};
    return {0.1F, 0.9F, 0.1F};
  }
  static std::string prose(const std::string& word, int lines = 30) {
    std::string text;
    for (int i = 0; i < lines; ++i) text += "a " + word + " walks along the shore\n";
    return text;
  }
  std::int64_t add_settled(const std::string& path, const std::string& text) {
    return add_file(path, static_cast<std::int64_t>(text.size()), store_now_seconds() - 600, text);
  }
  std::size_t index_rows_of(std::int64_t file) {
    std::lock_guard hold(store->vectors.index_lock);
    if (!store->vectors.index) return 0;
    return static_cast<std::size_t>(
        std::count(store->vectors.index->files.begin(), store->vectors.index->files.end(), file));
  }
  std::optional<std::string> meaning_error() {
    std::lock_guard guard(store->meaning_error_lock);
    return store->meaning_error;
  }
  // The model list names two models with one digest: m and alias.
  static std::pair<int, std::string> answer(const FakeRequest& request) {
    if (request.head.starts_with("GET /api/tags"))
      return {200, R"({"models":[{"name":"m:latest","digest":"d1"},{"name":"alias:latest","digest":"d1"},)"
                   R"({"name":"other:latest","digest":"d2"}]})"};
    return ollama_answer(topic)(request);
  }
  std::size_t embed_requests() const {
    const auto all = server.requests();
    return static_cast<std::size_t>(std::count_if(all.begin(), all.end(), [](const FakeRequest& r) {
      return r.head.starts_with("POST /api/embed");
    }));
  }
  std::string meta(const std::string& key) {
    auto c = lock_store(*store);
    return sql_text(*c, "SELECT coalesce((SELECT value FROM meta WHERE key = '" + key + "'), '-')");
  }
  FakeEmbedServer server{answer};
  StopFlag leave;
};

TEST_F(MeaningStoreTest, TheMeaningPassFillsChunksAndAboutFindsTheClosestFile) {
  const auto penguins = add_settled("/d/penguins.txt", prose("penguin"));
  add_settled("/d/kettles.txt", prose("kettle"));
  // Changed four minutes ago: under the five minutes a file settles for. A
  // margin, since the pass reads the clock again after its first steps.
  const auto waiting = add_file("/d/new.txt", 10, store_now_seconds() - 240, prose("penguin"));
  auto passed = meaning_pass(*store, leave);
  ASSERT_TRUE(passed) << passed.error().debug_text();
  EXPECT_FALSE(*passed);
  EXPECT_EQ(count("SELECT count(*) FROM files WHERE embedded = 1"), 2);
  EXPECT_EQ(count("SELECT count(*) FROM chunks WHERE file = " + std::to_string(waiting)), 0);
  EXPECT_EQ(count("SELECT min(length(vector)) FROM chunks"), 7);

  const auto hits = find_about_files(*store, "penguin", 10, std::nullopt);
  ASSERT_EQ(hits.size(), 1u);  // the kettles fall below the cut
  EXPECT_EQ(hits[0].path, "/d/penguins.txt");
  EXPECT_EQ((*hits[0].passages)[hits[0].n].text.substr(0, 15), "a penguin walks");
  EXPECT_TRUE(find_about_files(*store, "penguin", 0, std::nullopt).empty());
  EXPECT_TRUE(find_about_files(*store, "penguin", 10, std::string("/elsewhere")).empty());

  FileCounts counts;
  SimilarFiles similar;
  const auto sources = search_by_meaning(*store, "penguin", std::nullopt, &similar, counts).hits;
  ASSERT_FALSE(sources.empty());
  EXPECT_EQ(sources[0].path, "/d/penguins.txt");
  EXPECT_EQ(index_rows_of(penguins), static_cast<std::size_t>(count(
                                         "SELECT count(*) FROM chunks WHERE file = " + std::to_string(penguins))));
}

TEST_F(MeaningStoreTest, AModelChangeEmptiesTheVectorsButATagOfLatestOrTheSameDigestDoesNot) {
  add_settled("/d/penguins.txt", prose("penguin"));
  ASSERT_TRUE(meaning_pass(*store, leave));
  const auto before = count("SELECT count(*) FROM chunks");
  ASSERT_GT(before, 0);
  EXPECT_EQ(meta("meaning_digest"), "d1");

  // Each step: the model, whether its vectors are made again, and the
  // key and digest recorded after it.
  struct Step {
    const char* model;
    bool embedded_again;
    const char* key;
    const char* digest;
  } steps[] = {
      {"m:latest", false, "ollama:m:latest", "d1"},
      {"alias", false, "ollama:alias:latest", "d1"},  // another name of the same weights
      {"other", true, "ollama:other:latest", "d2"},
      {"unlisted", true, "ollama:unlisted:latest", "-"},
      // The digest of the vectors before "unlisted" went with them.
      {"other", true, "ollama:other:latest", "d2"},
  };
  for (const Step& step : steps) {
    const std::size_t requests = embed_requests();
    use_model(step.model);
    ASSERT_TRUE(meaning_pass(*store, leave));
    EXPECT_EQ(count("SELECT count(*) FROM chunks"), before) << step.model;  // kept, or emptied and made again
    EXPECT_EQ(embed_requests() > requests, step.embedded_again) << step.model;
    EXPECT_EQ(meta("meaning_model"), step.key);
    EXPECT_EQ(meta("meaning_digest"), step.digest) << step.model;
  }
}

TEST_F(MeaningStoreTest, AChangeQueuedDuringASearchNeverListsAFileTwice) {
  const auto penguins = add_settled("/d/penguins.txt", prose("penguin"));
  ASSERT_TRUE(meaning_pass(*store, leave));
  ASSERT_EQ(find_about_files(*store, "penguin", 10, std::nullopt).size(), 1u);  // loads the index
  const std::size_t rows = index_rows_of(penguins);
  ASSERT_GT(rows, 0u);

  std::vector<std::string> vectors;
  for (std::size_t n = 0; n < rows; ++n) vectors.push_back(quantize_vector(std::vector<float>{0.9F, 0.1F, 0.0F}));
  {
    std::lock_guard searching(store->vectors.index_lock);
    submit_sign_index_change(store->vectors, SignIndexChange::set_file(penguins, vectors, false));
    std::lock_guard queue(store->vectors.queue_lock);
    EXPECT_EQ(store->vectors.queue.size(), 1u);  // the writer did not wait
  }
  EXPECT_EQ(find_about_files(*store, "penguin", 10, std::nullopt).size(), 1u);
  EXPECT_EQ(index_rows_of(penguins), rows);
}

TEST_F(MeaningStoreTest, AFailedLoadOfTheIndexIsTriedAgainAMinuteLater) {
  add_settled("/d/penguins.txt", prose("penguin"));
  ASSERT_TRUE(meaning_pass(*store, leave));
  const auto real = store->path;
  store->path = dir / "not-there" / "search.db";
  EXPECT_TRUE(find_about_files(*store, "penguin", 10, std::nullopt).empty());
  EXPECT_TRUE(meaning_error().has_value());
  store->path = real;
  EXPECT_TRUE(find_about_files(*store, "penguin", 10, std::nullopt).empty());  // not before a minute
  {
    std::lock_guard hold(store->vectors.index_lock);
    *store->vectors.load_failed_at -= std::chrono::seconds(61);
  }
  EXPECT_EQ(find_about_files(*store, "penguin", 10, std::nullopt).size(), 1u);
}

TEST(MeaningPass, AFileChangedWhileItWasEmbeddedKeepsNoRowsOfItsOldText) {
  // The server's first answer comes after the file was read again with
  // new words: those vectors are not written, and the new text is embedded.
  testing::ScratchDir dir;
  auto opened = open_store(dir / "search.db");
  ASSERT_TRUE(opened);
  std::shared_ptr<SearchStore> store = *opened;
  std::atomic<int> answers{0};
  FakeEmbedServer server([&](const FakeRequest& request) {
    if (!request.body.is_object()) return std::pair{404, std::string("{}")};  // the model list: no digest
    if (answers++ == 0) {
      auto c = lock_store(*store);
      sql_exec(*c, "UPDATE files SET modified = modified + 1");
      sql_exec(*c, "UPDATE text SET body = 'a kettle boils on the stove in the kitchen every morning'");
    }
    const nlohmann::json* inputs = testing::request_inputs(request);
    if (!inputs) return testing::no_inputs_answer();
    nlohmann::json embeddings = nlohmann::json::array();
    for (std::size_t i = 0; i < inputs->size(); ++i) embeddings.push_back({1.0, 0.5});
    return std::pair{200, nlohmann::json{{"embeddings", embeddings}}.dump()};
  });
  {
    auto c = lock_store(*store);
    sql_exec(*c, "INSERT INTO files(id, path, size, modified, has_text) VALUES (1, '/d/a.txt', 9, " +
                     std::to_string(store_now_seconds() - 600) + ", 1)");
    sql_exec(*c, "INSERT INTO text(rowid, body) VALUES (1, 'a penguin waddles along the icy shore to the sea')");
  }
  SearchConfig config;
  config.meaning_engine = "ollama";
  config.meaning_url = server.url();
  store->meaning_engine = load_meaning_engine(config);
  store->meaning_on = true;
  ASSERT_TRUE(meaning_pass(*store, StopFlag()));
  EXPECT_EQ(answers.load(), 2);
  auto c = lock_store(*store);
  EXPECT_EQ(sql_int(*c, "SELECT count(*) FROM chunks"), 1);
  EXPECT_EQ(sql_text(*c, "SELECT passage FROM chunks"), "a kettle boils on the stove in the kitchen every morning");
  EXPECT_EQ(sql_int(*c, "SELECT embedded FROM files"), 1);
}

TEST_F(MeaningStoreTest, AServerOutOfUseEndsThePassAndRefusedTextsAreMarked) {
  const auto penguins = add_settled("/d/penguins.txt", prose("penguin"));
  server.stop();
  auto passed = meaning_pass(*store, leave);
  ASSERT_TRUE(passed);
  EXPECT_FALSE(*passed);
  EXPECT_EQ(count("SELECT count(*) FROM files WHERE embedded IS NULL AND id = " + std::to_string(penguins)), 1);
  ASSERT_TRUE(meaning_error().has_value());

  FakeEmbedServer refusing([](const FakeRequest&) { return std::pair{400, std::string(R"({"error":"too long"})")}; });
  SearchConfig config;
  config.meaning_engine = "ollama";
  config.meaning_url = refusing.url();
  config.meaning_model = "m";
  {
    std::lock_guard guard(store->meaning_engine_lock);
    store->meaning_engine = load_meaning_engine(config);
  }
  ASSERT_TRUE(meaning_pass(*store, leave));
  EXPECT_EQ(count("SELECT embedded FROM files WHERE id = " + std::to_string(penguins)), 0);
}


// Words for a text read from disk: `passages` windows of the prose cutter
// (120 words, then 100 new ones a passage), each word numbered.
std::string numbered_words(int passages) {
  std::string text;
  for (int i = 0; i < 20 + passages * 100; ++i) text += "penguin" + std::to_string(i) + (i % 10 == 9 ? "\n" : " ");
  return text;
}

// A reader of the file from disk that hands over `text` and ends with `read`.
TextStreamer disk_text(std::string text, TextReadOutcome read) {
  return [text = std::move(text), read](const std::string&, const std::function<void(std::string_view)>& piece) {
    std::string_view rest = text;
    while (!rest.empty()) {
      const std::size_t end = rest.find('\n');
      piece(rest.substr(0, end));
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
    return read;
  };
}

TEST_F(MeaningStoreTest, AWholeFileTooLongForItsStoredTextIsEmbeddedFromDiskAndKeepsTheMoreCompleteRows) {
  struct Case {
    const char* what;
    TextReadOutcome read;
    int old_rows;
    int embedded;
    std::int64_t rows_after;
    bool old_kept;
  };
  // 200 passages on disk; a reading cut short embeds only whole portions of
  // 64, unless nothing complete was there before.
  const Case cases[] = {
      {"read to its end", TextReadOutcome::Complete, 300, 1, 200, false},
      {"timed out, more old rows", TextReadOutcome::Stopped, 300, 2, 300, true},
      {"timed out, fewer old rows", TextReadOutcome::Stopped, 100, 2, 192, false},
      {"timed out, no old rows", TextReadOutcome::Stopped, 0, 3, 200, false},
  };
  ASSERT_EQ(split_text_into_passages(numbered_words(200), false).size(), 200u);
  exec("INSERT INTO meta(key, value) VALUES ('meaning_model', 'ollama:m:latest')");
  const std::string stored(3145728, 'x');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    exec("DELETE FROM files; DELETE FROM text; DELETE FROM chunks; DELETE FROM errors");
    const auto id = add_settled("/d/long.docx", stored);
    exec("UPDATE files SET whole = modified");
    for (int n = 0; n < c.old_rows; ++n)
      exec("INSERT INTO chunks(file, n, vector, passage) VALUES (" + std::to_string(id) + ", " + std::to_string(n) +
           ", x'01020304050607', 'old')");
    // Leftovers of an earlier attempt under the negated id go first.
    exec("INSERT INTO chunks(file, n, vector, passage) VALUES (" + std::to_string(-id) + ", 0, x'00', 'left')");

    auto passed = meaning_pass(*store, leave, kMeaningSlice, disk_text(numbered_words(200), c.read));
    ASSERT_TRUE(passed) << passed.error().debug_text();
    EXPECT_EQ(count("SELECT embedded FROM files"), c.embedded);
    EXPECT_EQ(count("SELECT count(*) FROM chunks WHERE file = " + std::to_string(id)), c.rows_after);
    EXPECT_EQ(count("SELECT count(*) FROM chunks WHERE file < 0"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM chunks WHERE passage = 'old'"), c.old_kept ? c.old_rows : 0);
    if (c.read == TextReadOutcome::Stopped) {
      EXPECT_EQ(count("SELECT count(*) FROM errors WHERE what = 'read only in part: its reader''s time ran out'"), 1);
    }
  }
  // The attempt cut short without old rows is marked with its time, to be
  // tried again a day later.
  EXPECT_GT(count("SELECT partial FROM files"), 0);
}

TEST_F(MeaningStoreTest, ALongFileNotReadWholeIsSampledOverItsTextOnDisk) {
  exec("INSERT INTO meta(key, value) VALUES ('meaning_model', 'ollama:m:latest')");
  std::string stored;
  while (stored.size() < 3145728) stored += "kettle" + std::to_string(stored.size()) + " ";
  const auto id = add_settled("/d/big.docx", stored);
  const std::string disk = numbered_words(300);
  ASSERT_TRUE(meaning_pass(*store, leave, kMeaningSlice, disk_text(disk, TextReadOutcome::Complete)));
  EXPECT_EQ(count("SELECT count(*) FROM chunks WHERE file = " + std::to_string(id)), 256);
  EXPECT_EQ(count("SELECT count(*) FROM chunks WHERE passage LIKE '%kettle%'"), 0);
  {
    auto c = lock_store(*store);
    const std::string last = sql_text(*c, "SELECT passage FROM chunks WHERE n = 255");
    EXPECT_TRUE(last.starts_with("penguin29900 ")) << last.substr(0, 40);  // the last window on disk
  }

  // A file that cannot be read again is cut from its stored text.
  exec("UPDATE files SET embedded = NULL");
  ASSERT_TRUE(meaning_pass(*store, leave, kMeaningSlice, disk_text(disk, TextReadOutcome::NotText)));
  EXPECT_EQ(count("SELECT count(*) FROM chunks WHERE file = " + std::to_string(id)), 256);
  EXPECT_EQ(count("SELECT count(*) FROM chunks WHERE passage LIKE '%penguin%'"), 0);
}

}  // namespace
}  // namespace quendral::testing

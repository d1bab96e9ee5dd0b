// The excerpt of a text hit against FTS5's own snippet(), on the store's
// text table: the same text for every row, query and width.
#include "core/store/text_excerpt.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/store/store_fixture.h"

namespace quendral {
namespace {

// Runs SQLite's snippet() and the store's own excerpt() side by side and demands equal text, so
// snippet() is the reference and no expected strings are written down.
class TextExcerpt : public testing::StoreTest {
 protected:
  // Every row `query` matches, as (rowid, snippet, excerpt).
  struct Row {
    std::int64_t id;
    std::string snippet;
    std::string excerpt;
  };
  std::vector<Row> both(const std::string& query, int width) {
    auto c = lock_store(*store);
    const std::string w = std::to_string(width);
    // Both functions run in one statement, so they see the same row and the same match. The width
    // is written into the SQL, while the query is bound because it contains quotes.
    auto s = c->prepare("SELECT rowid, snippet(text, 0, '[', ']', '…', " + w + "), excerpt(text, 0, '[', ']', '…', " +
                        w + ") FROM text WHERE text MATCH ?1 ORDER BY rowid");
    EXPECT_TRUE(s) << (s ? "" : s.error().debug_text());
    std::vector<Row> rows;
    if (!s) return rows;
    s->bind_text(1, query);
    for (;;) {
      auto row = s->step();
      EXPECT_TRUE(row) << query << ": " << (row ? "" : row.error().debug_text());
      // A failed step and the end of the rows both leave the loop; the failure has been recorded
      // by the check above, and the rows read so far are returned.
      if (!row || !*row) break;
      rows.push_back(Row{s->int_at(0), s->text_at(1), s->text_at(2)});
    }
    return rows;
  }
  // Takes the store's lock itself, so it may be called only after both() has returned and released
  // its own.
  std::string body_of(std::int64_t id) {
    auto c = lock_store(*store);
    return testing::sql_text(*c, "SELECT body FROM text WHERE rowid = " + std::to_string(id));
  }
  // Widths must stay within 1 to 64, the range FTS5 accepts for snippet().
  void expect_same(const std::vector<std::string>& queries, const std::vector<int>& widths) {
    for (const std::string& query : queries)
      for (int width : widths) {
        const auto rows = both(query, width);
        // Without this check a query that matches nothing would pass, as the loop below would
        // compare no rows.
        EXPECT_FALSE(rows.empty()) << query;
        for (const Row& r : rows)
          ASSERT_EQ(r.excerpt, r.snippet) << query << " at width " << width << " in: " << body_of(r.id);
      }
  }
};

TEST_F(TextExcerpt, ChoosesAndMarksTheWindowAsSnippetDoes) {
  // Texts made to meet the rules: sentences begin after ". " and ": ", a
  // match near the start or the end, phrases, overlapping matches, prefixes,
  // letters with marks, a text shorter than the window.
  const char* const texts[] = {
      "apricot",
      "Only one word here: apricot.",
      "plum fig pear apricot date kiwi lime plum fig pear date kiwi lime plum fig pear date kiwi lime plum end",
      "start plum fig pear date kiwi lime plum fig pear date. Kiwi lime plum fig apricot date kiwi lime plum fig",
      "one two three four five six seven eight nine ten: eleven apricot thirteen fourteen fifteen sixteen seventeen "
      "eighteen nineteen twenty twenty-one twenty-two twenty-three apricot",
      "Café crème apricot. Déjà vu apricot apricot: naïve pear fig fig fig pear pear apricot  \n\n the last words",
      "pear fig pear fig pear fig pear fig pear fig pear fig pear fig pear fig pear fig pear fig pear fig pear fig",
      "applesauce apple apples appletree and more words to go past the window of eighteen words that it shows",
  };
  for (std::size_t i = 0; i < std::size(texts); ++i) add_file("/r/t" + std::to_string(i) + ".txt", 1, 1, texts[i]);
  // Width 1 leaves room for a single word, and 40 is wider than any of the texts above, so both
  // ends of the window's choice are met.
  expect_same({"\"apricot\"", "\"apple\"*", "\"pear fig\"", "\"fig\" \"pear\"", "\"fig\" OR \"pear\"*",
               "NEAR(\"plum\" \"kiwi\", 2)", "\"twenty\"*"},
              {18, 1, 2, 5, 40});
}

TEST_F(TextExcerpt, AgreesWithSnippetOnManyMadeUpTexts) {
  // The accented words are there for the \"eclair\"* query below, which finds them only if the
  // table's tokenizer folds case and accents.
  const std::vector<std::string> words = {"apricot", "plum", "pear", "fig", "kiwi", "lime", "date",
                                          "apple", "applesauce", "Éclair", "éclairs", "x"};
  // The single space is listed three times to make it likelier than the other gaps. The bare \".\"
  // and \":\" put punctuation between words with no space after it.
  const std::vector<std::string> gaps = {" ", " ", " ", "  ", "\n", ". ", ": ", ", ", "! ", ".\n", " - ", "\t", ".", ":"};
  // The seed is fixed, and the standard defines the generator's sequence, so taking remainders
  // instead of using a distribution gives the same texts with each standard library.
  std::mt19937 random(20240611);
  for (int t = 0; t < 300; ++t) {
    std::string text;
    const std::size_t length = 1 + random() % 90;
    for (std::size_t w = 0; w < length; ++w) {
      if (w > 0) text += gaps[random() % gaps.size()];
      text += words[random() % words.size()];
    }
    add_file("/r/m" + std::to_string(t) + ".txt", 1, 1, text);
  }
  expect_same({"\"apricot\"", "\"plum\" \"fig\"*", "\"pear\" OR \"kiwi\"", "\"apple\"*", "\"fig date\"", "\"eclair\"*",
               "\"lime\" \"x\" \"date\""},
              {18, 3, 10});
}

}  // namespace
}  // namespace quendral

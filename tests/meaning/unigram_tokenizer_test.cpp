/*
 * Compares the ids of the Unigram tokenizer with those sentencepiece itself gives for the same
 * texts. The suite's set-up runs a Python script once, which leaves a tokenizer.json and the
 * expected ids in a scratch folder. The two fixture tests read the tokenizer from there anew. The
 * refusal test at the end uses no fixture, so it runs without Python as well.
 */
#include "core/meaning/unigram_tokenizer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "core/i18n/render.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

using testing::read_file;
using testing::write_file;

// Texts in several scripts, with characters the model never saw, the
// character map's folds (full-width letters, a ligature) and runs of spaces.
const std::vector<std::string> kTokenizerTexts = {
    "Hello world",
    "The harbour master keeps a ledger of every boat.",
    "Der Hafenmeister führt ein Buch über jedes Boot",
    "Начальник порта ведёт журнал",
    "Ο λιμενάρχης κρατά ημερολόγιο",
    "港長は夜明け前に出港する",
    "رئيس الميناء يحتفظ بسجل",
    "항만 관리자는 새벽 전에",
    "ｆｕｌｌ ｗｉｄｔｈ ＡＢＣ １２３ and ﬁ",
    "zebra xylophone qqq — 🚢 ship",
    "two  spaces   and three",
    "",
};

// The tokenizer.json of a Unigram model trained here by sentencepiece, and
// sentencepiece's own ids for kTokenizerTexts.
class UnigramTokenizerTest : public ::testing::Test {
 protected:
  // GoogleTest calls this once, before the suite's first test and outside any test object, hence
  // the static members. The script gets the folder as its argument and the texts as JSON on its
  // standard input.
  static void SetUpTestSuite() {
    fixture_ = new testing::ScratchDir();
    write_file(fixture_->path() / "texts.json", nlohmann::json(kTokenizerTexts).dump());
    const std::string command = std::string("/usr/bin/python3 '") + QUENDRAL_SOURCE_DIR +
                                "/tests/meaning/unigram_fixture.py' '" + fixture_->path().string() + "' < '" +
                                (fixture_->path() / "texts.json").string() + "'";
    // Only exit status 0 counts as made. The outcome is kept here and reported by SetUp, for each
    // test.
    made_ = std::system(command.c_str()) == 0;
  }
  static void TearDownTestSuite() {
    delete fixture_;
    fixture_ = nullptr;
  }
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test goes on to read files
    // the script did not write.
    ASSERT_TRUE(made_) << "python3-sentencepiece writes the fixture";
  }
  static UnigramTokenizer tokenizer() {
    auto read = UnigramTokenizer::read(read_file(fixture_->path() / "tokenizer.json"));
    EXPECT_TRUE(read.ok()) << (read.ok() ? "" : render(read.error()));
    return *read;
  }

  // A pointer, so that TearDownTestSuite decides when the folder goes, not the end of the process.
  static inline testing::ScratchDir* fixture_ = nullptr;
  static inline bool made_ = false;
};

TEST_F(UnigramTokenizerTest, IdsEqualSentencepiecesOnTextsInSeveralScripts) {
  const auto expected = nlohmann::json::parse(read_file(fixture_->path() / "expected.json"));
  // The loop below indexes both lists by the same number, so a shorter answer has to stop the test
  // here.
  ASSERT_EQ(expected.size(), kTokenizerTexts.size());
  const UnigramTokenizer t = tokenizer();
  for (std::size_t i = 0; i < kTokenizerTexts.size(); ++i)
    EXPECT_EQ(t.encode(kTokenizerTexts[i]), expected[i].get<std::vector<std::uint32_t>>()) << kTokenizerTexts[i];
}

TEST_F(UnigramTokenizerTest, LongTextIsCutToTheLimitWithItsEndToken) {
  const UnigramTokenizer t = tokenizer();
  std::string long_text;
  for (int i = 0; i < 2000; ++i) long_text += "ledger boat ";
  const auto ids = t.encode(long_text);
  // 2000 rounds of 12 characters are far more than fits. The default limit of 512 counts the start
  // token 0 and the end token 2, which leaves 510 places for the text.
  ASSERT_EQ(ids.size(), 512u);
  EXPECT_EQ(ids.front(), 0u);
  EXPECT_EQ(ids.back(), 2u);
  const auto short_ids = t.encode("ledger boat", 4);
  EXPECT_EQ(short_ids.size(), 4u);
  EXPECT_EQ(short_ids.back(), 2u);
}

// Among the cases are an entry without its score, and an unk_id of 5 where the vocabulary has one
// entry, so only index 0 exists. Only the refusal is checked, not its wording.
TEST(UnigramTokenizerReadTest, RefusesWhatIsNotAUnigramTokenizer) {
  for (const char* text : {
           "", "[]", R"({"model":{"type":"WordPiece","vocab":{}}})",
           R"({"model":{"type":"Unigram","vocab":[]}})",
           R"({"model":{"type":"Unigram","vocab":[["a"]]}})",
           R"({"model":{"type":"Unigram","vocab":[["a",-1.0]],"unk_id":5}})",
           R"({"model":{"type":"Unigram","vocab":[["a",-1.0]]},"normalizer":{"type":"Precompiled","precompiled_charsmap":"!!"}})",
           R"({"model":{"type":"Unigram","vocab":[["a",-1.0]]},"normalizer":{"type":"Precompiled","precompiled_charsmap":"AQAAAA=="}})",
           R"({"model":{"type":"Unigram","vocab":[["a",-1.0]]},"normalizer":{"type":"NFKC"}})",
       })
    EXPECT_FALSE(UnigramTokenizer::read(text).ok()) << text;
}

}  // namespace
}  // namespace quendral

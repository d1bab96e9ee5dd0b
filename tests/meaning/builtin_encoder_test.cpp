/*
 * Checks the built-in text encoder against vectors computed outside the C++ code, then against
 * damaged model files, and last through the engine that callers use. Two Python scripts write one
 * small model folder for the whole suite, the second working from what the first wrote, and the
 * fixture's tests read that folder without changing it. The direct tests load the encoder from
 * there, while the engine test copies the files into a cache folder under a temporary home and
 * compares the engine's vectors with those of the direct encoder.
 */
#include "core/meaning/builtin_encoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

#include "core/config/search_config.h"
#include "core/i18n/render.h"
#include "core/meaning/meaning_engine.h"
#include "core/meaning/query_embedding.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

// The order counts: reference.json is read by the same index as this list. The list itself is
// handed to the fixture scripts, so a text added here gets its reference vector on the next run.
const std::vector<std::string> kEncoderTexts = {
    "The harbour master keeps a ledger of every boat that leaves before dawn.",
    "boat",
    "Начальник порта ведёт журнал каждой лодки",
    "港長は夜明け前に出港する",
    "Ο λιμενάρχης κρατά ημερολόγιο για κάθε βάρκα",
    "رئيس الميناء يحتفظ بسجل لكل قارب",
    "Der Hafenmeister führt ein Buch",
    "항만 관리자는",
    "Le capitaine du port tient un registre de chaque bateau qui part avant l'aube.",
    "ｆｕｌｌ ｗｉｄｔｈ",
};

// The script gets the folder as its argument and the input on standard input, through input.json,
// which each call overwrites. The single quotes keep paths with spaces in one piece. Any exit
// status other than zero counts as failure.
bool run_python(const std::string& script, const fs::path& folder, const std::string& input) {
  write_file(folder / "input.json", input);
  const std::string command = std::string("/usr/bin/python3 '") + QUENDRAL_SOURCE_DIR + "/tests/meaning/" + script +
                              "' '" + folder.string() + "' < '" + (folder / "input.json").string() + "'";
  return std::system(command.c_str()) == 0;
}

// A model of random weights for a tokenizer trained here, and the vectors
// a numpy forward pass gives for kEncoderTexts.
class BuiltinEncoderTest : public ::testing::Test {
 protected:
  // Runs once for the suite, because training a tokenizer and writing a model for each test would
  // be slow. The && also fixes the order: expected.json is read after the first script has
  // succeeded in writing it.
  static void SetUpTestSuite() {
    fixture_ = new testing::ScratchDir();
    const fs::path folder = fixture_->path();
    made_ = run_python("unigram_fixture.py", folder, nlohmann::json(kEncoderTexts).dump()) &&
            run_python("encoder_fixture.py", folder, read_file(folder / "expected.json"));
  }
  static void TearDownTestSuite() {
    delete fixture_;
    fixture_ = nullptr;
  }
  // A fatal failure in SetUp keeps the test body from running, so no test goes on with a
  // half-written folder.
  void SetUp() override { ASSERT_TRUE(made_) << "python3-sentencepiece and python3-numpy write the fixture"; }
  static fs::path folder() { return fixture_->path(); }
  // Loads the model afresh on each call. A function that returns a value cannot use ASSERT, so a
  // failed load is reported here and comes back as null, which callers must check before use.
  static std::shared_ptr<const BuiltinEncoder> encoder() {
    auto loaded = load_builtin_encoder(folder());
    EXPECT_TRUE(loaded.ok()) << (loaded.ok() ? "" : render(loaded.error()));
    return loaded.ok() ? *loaded : nullptr;
  }
  // The sizes are compared first so that the loop cannot read past the shorter vector. The ASSERT
  // leaves this helper, not the test that called it.
  static void expect_near(const EncoderVector& got, const EncoderVector& want, float within, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], within) << what << " [" << i << "]";
  }

  static inline testing::ScratchDir* fixture_ = nullptr;
  static inline bool made_ = false;
};

TEST_F(BuiltinEncoderTest, VectorsEqualANumpyForwardOfTheSameWeights) {
  const auto reference = nlohmann::json::parse(read_file(folder() / "reference.json"));
  const auto e = encoder();
  ASSERT_TRUE(e);
  const auto vectors = encode_texts(*e, kEncoderTexts);
  ASSERT_EQ(vectors.size(), kEncoderTexts.size());
  // The tolerance is ten times wider than in the tests below: those compare this encoder with
  // itself, while here two implementations round their float sums differently.
  for (std::size_t i = 0; i < kEncoderTexts.size(); ++i)
    expect_near(vectors[i], reference[i].get<std::vector<float>>(), 1e-4f, kEncoderTexts[i]);
}

TEST_F(BuiltinEncoderTest, ChunksOfEightKeepEveryTextInItsPlace) {
  const auto e = encoder();
  ASSERT_TRUE(e);
  std::vector<std::string> texts;
  // Seventeen texts make chunks of 8, 8 and 1. Stepping by 3 through ten texts visits them all
  // before repeating, and the appended number keeps repeats apart, so a vector in the wrong place
  // would show.
  for (std::size_t i = 0; i < 17; ++i) texts.push_back(kEncoderTexts[(i * 3) % kEncoderTexts.size()] + " " + std::to_string(i));
  const auto together = encode_texts(*e, texts);
  ASSERT_EQ(together.size(), 17u);
  for (std::size_t i = 0; i < texts.size(); ++i) expect_near(together[i], encode_texts(*e, {texts[i]}).at(0), 1e-5f, texts[i]);
}

TEST_F(BuiltinEncoderTest, ShortTextPaddedToALongOneKeepsItsVector) {
  const auto e = encoder();
  ASSERT_TRUE(e);
  std::string short_text;
  // The tokenizer is trained during the run, so which word comes out at three tokens is not known
  // beforehand; the first that does is taken.
  for (const char* candidate : {"boat", "a", "the", "port"})
    if (e->tokenizer.encode(candidate).size() == 3) {
      short_text = candidate;
      break;
    }
  ASSERT_FALSE(short_text.empty());
  std::string long_text = "ledger";
  // Each word is added as long as the total stays within 40 tokens. The single letters at the end
  // fill the last places that longer words overshoot.
  for (const char* word : {"boat", "dawn", "harbour", "master", "the", "of", "every", "leaves", "before", "ship", "a",
                           "e", "o", "s", "t", "l", "n"}) {
    while (e->tokenizer.encode(long_text + " " + word).size() <= 40) long_text += " " + std::string(word);
  }
  ASSERT_EQ(e->tokenizer.encode(long_text).size(), 40u);
  // In one chunk the short text is padded from 3 to 40 tokens. If those 37 filler places took part
  // in the result, its vector would differ from the one computed alone.
  auto both = encode_chunk(*e->model, e->tokenizer, e->pad_token_id, {short_text, long_text});
  ASSERT_TRUE(both.ok());
  auto alone = encode_chunk(*e->model, e->tokenizer, e->pad_token_id, {short_text});
  ASSERT_TRUE(alone.ok());
  expect_near((*both)[0], (*alone)[0], 1e-5f, "padded");
  float squares = 0;
  for (float x : (*both)[1]) squares += x * x;
  EXPECT_NEAR(squares, 1.0f, 1e-5f);
}

TEST_F(BuiltinEncoderTest, EveryOffsetAndShapeIsCheckedBeforeUse) {
  const std::string model = read_file(folder() / "model.safetensors");
  // A safetensors file starts with eight bytes giving the length of a JSON header, then the
  // header, then the tensor data that the header's offsets point into.
  std::uint64_t header_length = 0;
  std::memcpy(&header_length, model.data(), 8);
  const std::string header = model.substr(8, header_length);
  const std::string data = model.substr(8 + header_length);
  // The changed header keeps its old length, padded with spaces, which JSON allows at the end. The
  // length prefix and the start of the data therefore still hold, and the damage stays inside the
  // header.
  auto with_header = [&](std::string changed) {
    changed.resize(header_length, ' ');
    return model.substr(0, 8) + changed + data;
  };
  // Changes the first match. A pattern that is not found is reported, because the case would
  // otherwise test an undamaged file.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string h = header;
    const auto at = h.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) h.replace(at, from.size(), to);
    return with_header(h);
  };
  // All bits set is the largest 64-bit number; adding the 8 bytes of the prefix to it would wrap
  // round to 7 and look like a small header.
  std::string huge_length = model;
  std::memset(huge_length.data(), 0xff, 8);
  const std::string config = read_file(folder() / "config.json");
  auto patched = [&](const char* key, const nlohmann::json& value) {
    nlohmann::json c = nlohmann::json::parse(config);
    c[key] = value;
    return c.dump();
  };
  // Each case spoils the model or the config, not both. In the integer case 64 values of 8 bytes
  // fill the 512 bytes, while a shape of 63 accounts for 504, so the range no longer fits the
  // shape.
  struct Case {
    const char* what;
    std::string model;
    std::string config;
  } cases[] = {
      {"header longer than the file", huge_length, config},
      {"cut short", model.substr(0, model.size() - 4), config},
      {"no header", model.substr(0, 6), config},
      {"header not JSON", with_header("{\"a\":"), config},
      {"offsets past the data", replaced("\"data_offsets\": [0, ", "\"data_offsets\": [999999999, "), config},
      {"other dtype", replaced("\"F32\"", "\"F16\""), config},
      {"integer tensor longer than its shape",
       replaced("\"shape\": [1, 64], \"data_offsets\": [0, 512]", "\"shape\": [1, 63], \"data_offsets\": [0, 512]"),
       config},
      {"unknown dtype", replaced("\"I64\"", "\"Q4\""), config},
      {"hidden size not the file's", model, patched("hidden_size", 64)},
      {"more layers than the file", model, patched("num_hidden_layers", 3)},
      {"no pad_token_id", model, patched("pad_token_id", nullptr)},
      {"unknown activation", model, patched("hidden_act", "swish")},
  };
  for (const Case& c : cases) {
    // A new folder for each case, with the good tokenizer, leaves the model or the config as the
    // cause of the refusal.
    testing::ScratchDir broken;
    fs::copy_file(folder() / "tokenizer.json", broken / "tokenizer.json");
    write_file(broken / "model.safetensors", c.model);
    write_file(broken / "config.json", c.config);
    EXPECT_FALSE(load_builtin_encoder(broken.path()).ok()) << c.what;
  }
}

TEST_F(BuiltinEncoderTest, BuiltinEngineLoadsFromTheCacheFolderAndKeepsPassageOrder) {
  testing::ScratchDir home;
  testing::ScopedEnv env;
  env.only_home(home.path().string());
  SearchConfig config;
  EXPECT_EQ(load_meaning_engine(config), nullptr);  // nothing downloaded
  const auto dir = builtin_meaning_model_dir();
  ASSERT_TRUE(dir);
  fs::create_directories(*dir);
  for (const char* name : {"config.json", "tokenizer.json", "model.safetensors"}) fs::copy_file(folder() / name, *dir / name);
  const auto engine = load_meaning_engine(config);
  ASSERT_TRUE(engine);
  // The key names the pinned model although the files are the fixture's random weights, so it is
  // not derived from their contents.
  EXPECT_EQ(engine_model_key(*engine), "builtin:multilingual-e5-small@614241f6");
  EXPECT_TRUE(fs::exists(*dir / ".last-used"));

  const auto e = encoder();
  // Enough passages for the pool's two threads to share the chunks.
  std::vector<std::string> passages;
  for (std::size_t i = 0; i < 19; ++i) passages.push_back(kEncoderTexts[(i * 7) % kEncoderTexts.size()] + " " + std::to_string(i));
  const auto result = embed_passages(*engine, passages);
  ASSERT_TRUE(std::holds_alternative<std::vector<MeaningVector>>(result));
  const auto& vectors = std::get<std::vector<MeaningVector>>(result);
  ASSERT_EQ(vectors.size(), passages.size());
  // The engine puts "passage: " before each text, so the direct encoder must be given the same
  // prefix to match. An empty query below still yields a vector, that of its bare "query: "
  // prefix.
  for (std::size_t i = 0; i < passages.size(); ++i)
    expect_near(vectors[i], encode_texts(*e, {"passage: " + passages[i]}).at(0), 1e-5f, passages[i]);
  const auto query = embed_query(*engine, "");
  ASSERT_TRUE(std::holds_alternative<MeaningVector>(query));
  expect_near(std::get<MeaningVector>(query), encode_texts(*e, {"query: "}).at(0), 1e-5f, "query");
}

// The pair 3, 4 has length 5 and becomes 0.6, 0.8. A zero vector has no direction and NaN no
// length, so both give an empty vector, which keeps its place so that later results still line up
// with their inputs.
TEST(NormalizeVectorsTest, UnitLengthOrEmpty) {
  const auto out = normalize_vectors({{3.0f, 4.0f}, {0.0f, 0.0f}, {}, {std::nanf(""), 1.0f}});
  EXPECT_EQ(out[0], (EncoderVector{0.6f, 0.8f}));
  EXPECT_TRUE(out[1].empty());
  EXPECT_TRUE(out[2].empty());
  EXPECT_TRUE(out[3].empty());
}

}  // namespace
}  // namespace quendral

/*
 * These tests check the facts shown for a model file, from the formatting of counts up to the full
 * Properties text. The first ones fill a ModelFacts by hand and render its rows, which isolates
 * grouping, rounding and memory estimates from file reading. The later ones write small GGUF,
 * safetensors and index files into a scratch folder and open Properties on them by key. Very large
 * headers are imitated with sparse files. Expected texts are the rendered English ones, so a
 * change of wording shows up here as well.
 */
#include "core/models/model_file_facts.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "core/i18n/render.h"
#include "core/models/memory_fit.h"
#include "tests/models/gguf_bytes.h"
#include "tests/models/safetensors_bytes.h"
#include "tests/support/file_io.h"
#include "tests/support/properties_by_key.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::GgufBytes;
using testing::line_starting;
using testing::properties_by_key;

// The rows as "label: value" lines, rendered in the UI language.
std::vector<std::string> rendered_rows(const std::vector<FactRow>& rows) {
  std::vector<std::string> out;
  // Rows that continue a group have an empty label and so come out starting with a colon, as in ":
  // 2 × group0: 2000".
  for (const FactRow& row : rows) out.push_back(render(row.label) + ": " + render(row.value));
  return out;
}

TEST(ModelFileFacts, ParameterCountsRoundToMillionsAndBillions) {
  struct Case {
    std::uint64_t n;
    const char* text;
  };
  // The unit is chosen from the count before rounding. That is why 999999999 reads 1000 million
  // and not 1.0 billion, and why 999999 is still written in full.
  for (const Case& c : {Case{999'999, "999999"}, Case{1'000'000, "1 million"}, Case{999'999'999, "1000 million"},
                        Case{1'000'000'000, "1.0 billion"}, Case{8'030'261'248, "8.0 billion"}})
    EXPECT_EQ(render(format_parameter_count(c.n)), c.text) << c.n;
}

// Layered groups each get a line; plain groups fill what room is left
// (eight lines in all), the rest summed in one more line.
TEST(ModelFileFacts, LayerGroupsLeaveRoomForPlainOnes) {
  ModelFacts facts;
  facts.format = Message::as_is("safetensors");
  // Nine groups of two layers, with sizes that grow with the number: group8 adds up to 2 × 1008 =
  // 2016 and group0 to 2 × 1000 = 2000. Distinct sums make the order, largest first, visible.
  for (int g = 0; g < 9; ++g)
    for (int layer = 0; layer < 2; ++layer)
      facts.tensors.push_back({"group" + std::to_string(g) + "." + std::to_string(layer) + ".w", "F32",
                               static_cast<std::uint64_t>(1000 + g), std::nullopt});
  for (const char* plain : {"embed.weight", "norm.weight", "lm_head.weight"})
    facts.tensors.push_back({plain, "F32", 10, std::nullopt});
  const std::vector<std::string> lines = rendered_rows(model_fact_lines(facts));
  const auto first = std::find(lines.begin(), lines.end(), "Layers: 2 × group8: 2016");
  ASSERT_NE(first, lines.end()) << ::testing::PrintToString(lines);
  // Nine layered groups already exceed the eight lines, yet none is dropped. The three plain
  // tensors of 10 each then share a single line, 3 × 10 = 30, which must be the last row.
  EXPECT_EQ(*(first + 8), ": 2 × group0: 2000");
  EXPECT_EQ(*(first + 9), ": 3 more: 30");
  EXPECT_EQ(first + 10, lines.end());

  // Without layered groups, seven of nine plain groups and one more line;
  // a first component of digits is no layer number.
  ModelFacts plain;
  for (int g = 0; g < 9; ++g) plain.tensors.push_back({"p" + std::to_string(g) + ".weight", "F32", 5, std::nullopt});
  plain.tensors.push_back({"0.weight", "F32", 1, std::nullopt});
  const std::vector<std::string> plain_lines = rendered_rows(model_fact_lines(plain));
  // There are ten plain groups, counting the one named 0. Seven get their own line, and the eighth
  // line sums the other three: 5 + 5 + 1 = 11.
  EXPECT_EQ(std::count_if(plain_lines.begin(), plain_lines.end(), [](const std::string& l) { return l.find(": 5") != std::string::npos; }), 7);
  EXPECT_NE(std::find(plain_lines.begin(), plain_lines.end(), ": 3 more: 11"), plain_lines.end())
      << ::testing::PrintToString(plain_lines);
}

TEST(ModelFileFacts, AChatTemplateShowsItsLinesAndStart) {
  ModelFacts facts;
  // The template ends with its second newline and counts as two lines, not three. In the row, the
  // newline and the two spaces after it shrink to one space.
  facts.chat_template = "{% for m in messages %}\n  {{ m.content }}\n";
  std::vector<std::string> lines = rendered_rows(model_fact_lines(facts));
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Chat template: 2 lines: {% for m in messages %} {{ m.content }}…"),
            lines.end())
      << ::testing::PrintToString(lines);
  // An empty template is still a template: it gets a row with one line and no text, whereas an
  // absent one is a different state of the optional.
  facts.chat_template = "";
  lines = rendered_rows(model_fact_lines(facts));
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Chat template: 1 line: …"), lines.end())
      << ::testing::PrintToString(lines);
}

// A 32 GiB machine with an 8 GiB card: exactly 8 GiB fits the card, one byte
// more only the memory, more than 32 GiB neither.
TEST(ModelFileFacts, MemoryFitComparesTheNeedWithTheCardAndTheMemory) {
  const MachineMemory machine{32, MachineMemory::Card{"RTX 4060", 8}};
  // These facts have no context data, so the need is the weights alone and the limits can be hit
  // to the byte. Row 0 is the memory needed and row 1 the verdict.
  auto fit = [&](std::uint64_t weights) {
    ModelFacts facts;
    facts.total_bytes = weights;
    return rendered_rows(memory_fit_lines(facts, machine));
  };
  EXPECT_EQ(fit(8ull << 30).at(1), "On this machine: fits on the graphics card (RTX 4060, 8 GB)");
  EXPECT_EQ(fit((8ull << 30) + 1).at(1),
            "On this machine: fits in memory (32 GB), not on the graphics card (RTX 4060, 8 GB)");
  EXPECT_EQ(fit((32ull << 30) + 1).at(1), "On this machine: more than this machine's memory (32 GB)");
  // With no known size there is nothing to compare, so not even the first row appears; callers
  // must not index into the result.
  EXPECT_TRUE(fit(0).empty());
  ModelFacts one_byte;
  one_byte.total_bytes = 1;
  EXPECT_EQ(rendered_rows(memory_fit_lines(one_byte, MachineMemory{})).at(1),
            "On this machine: the memory of this machine is not known");

  // The context is the file's own when shorter than 4096 tokens.
  ModelFacts short_context;
  short_context.total_bytes = 1000;
  short_context.context_length = 2048;
  // The need is 1000 + 2048 × 2 = 5096 bytes. With 4096 tokens it would be 9192, so the figure
  // shows which length was used.
  short_context.kv_bytes_per_token = 2;
  EXPECT_EQ(rendered_rows(memory_fit_lines(short_context, machine)).at(0),
            "Memory to load: about 5096 B, with 2048 tokens of context");
}

// A GGUF v3 file as a model maker writes it: qwen3, Q4_K_M, one Q4_K tensor
// of 4096 × 4096.
std::string qwen3_gguf() {
  // The values are chosen so that each row can be worked out by hand. The tensor has 4096 × 4096 =
  // 16777216 weights, shown as 17 million; at 4.5 bits each, they take 9.0 MB.
  return GgufBytes()
      .text("general.architecture", "qwen3")
      .text("general.name", "Qwen3 Tiny")
      .i32("general.file_type", 15)
      .text("general.license", "apache-2.0")
      .text("tokenizer.chat_template", "{% for m in messages %}{{ m.content }}{% endfor %}")
      .u32("qwen3.block_count", 36)
      .u32("qwen3.embedding_length", 4096)
      .u32("qwen3.attention.head_count", 32)
      .u32("qwen3.attention.head_count_kv", 8)
      .u32("qwen3.context_length", 40960)
      .tensor("blk.0.attn_q.weight", {4096, 4096}, 12)
      .bytes();
}

TEST(ModelFileFacts, AltEnterOnAGgufFileShowsItsFacts) {
  testing::ScratchDir dir;
  testing::write_file(dir / "qwen3.gguf", qwen3_gguf());
  const std::string text = properties_by_key(dir.path(), "qwen3.gguf");
  struct Case {
    const char* label;
    const char* value;
  };
  // Memory to load: each head has 4096 / 32 = 128 values, so a token needs 36 layers × 8 heads ×
  // 128 × 2 (key and value) × 2 bytes = 147456 bytes. For 4096 tokens that is 576 MB, and with the
  // 9 MB of weights 585 MB. The 40960 tokens the file allows are shown but not used for this.
  for (const Case& c : {Case{"Format", "GGUF v3"}, Case{"Name", "Qwen3 Tiny"}, Case{"Architecture", "qwen3"},
                        Case{"Parameters", "17 million"}, Case{"Quantisation", "Q4_K_M"},
                        Case{"Context length", "40960 tokens"}, Case{"Licence", "apache-2.0"},
                        Case{"Chat template", "1 line: {% for m in messages %}{{ m.content }}{%…"}, Case{"Tensors", "1"},
                        Case{"Types", "Q4_K 9.0 MB"}, Case{"Layers", "1 × blk: 17 million"},
                        Case{"Memory to load", "about 585 MB, with 4096 tokens of context"}})
    EXPECT_TRUE(line_starting(text, c.label).ends_with(std::string(" ") + c.value)) << c.label << ":\n" << text;
  // The verdict depends on the machine running the test, so only its presence is checked.
  EXPECT_FALSE(line_starting(text, "On this machine").empty()) << text;
}

// Files that are never opened, headers too big to read, and content that is
// no model: each as Properties shows it.
TEST(ModelFileFacts, AltEnterOnPicklesAndHugeHeaders) {
  testing::ScratchDir dir;
  fs::create_directories(dir / "snapshots/rev");
  // The names vary in case and kind on purpose. weights.BIN has no telling name and is recognised
  // by the snapshots folder around it.
  for (const char* name : {"x.pt", "Y.PTH", "z.Ckpt", "pytorch_model-00001-of-00002.bin", "snapshots/rev/weights.BIN"})
    testing::write_file(dir / name, "PK never read");
  for (const char* name : {"x.pt", "Y.PTH", "z.Ckpt", "pytorch_model-00001-of-00002.bin"})
    EXPECT_TRUE(line_starting(properties_by_key(dir.path(), name), "Format")
                    .ends_with(" PyTorch pickle — not opened (opening one can run code)"))
        << name;
  EXPECT_TRUE(line_starting(properties_by_key(dir / "snapshots/rev", "weights.BIN"), "Format").ends_with("can run code)"));
  ::chmod((dir / "x.pt").c_str(), 0);  // not opened, so not even readable needs to be
  EXPECT_TRUE(line_starting(properties_by_key(dir.path(), "x.pt"), "Format").ends_with("can run code)"));

  // The length is passed explicitly because the bytes contain zeros, at the first of which a plain
  // C string would end.
  testing::write_file(dir / "huge.safetensors", std::string("\x40\x66\x03\x01\0\0\0\0", 8));
  ASSERT_EQ(::truncate((dir / "huge.safetensors").c_str(), 1'000'000'000), 0);
  const std::string huge = properties_by_key(dir.path(), "huge.safetensors");
  EXPECT_TRUE(line_starting(huge, "Format").ends_with(" safetensors: header over 16 MB, not read")) << huge;
  // An unread header does not hide the memory row: the size of the file is enough for an estimate.
  EXPECT_FALSE(line_starting(huge, "Memory to load").empty()) << huge;

  // Twenty million entries of four bytes make 80000000 bytes, more than 64 MB. The file is then
  // stretched to 100 MB, so that the array would fit inside it and the header limit is what stops
  // the reading.
  testing::write_file(dir / "long.gguf", GgufBytes().array("x.big", 4, 20'000'000, 4, 0).bytes());
  ASSERT_EQ(::truncate((dir / "long.gguf").c_str(), 100ll << 20), 0);
  EXPECT_TRUE(line_starting(properties_by_key(dir.path(), "long.gguf"), "Format")
                  .ends_with(" GGUF: header over 64 MB, not read"));

  // Recognised by content without an extension; nothing for other content.
  testing::write_file(dir / "blob1", qwen3_gguf());
  // An empty shape means a single value, so one F32 takes exactly the four bytes from 0 to 4.
  testing::write_file(dir / "blob2", testing::safetensors_bytes(R"({"t":{"dtype":"F32","shape":[],"data_offsets":[0,4]}})", 4));
  testing::write_file(dir / "other.gguf", "neither GGUF nor a header");
  testing::write_file(dir / "short", "GGUF");
  EXPECT_TRUE(line_starting(properties_by_key(dir.path(), "blob1"), "Format").ends_with(" GGUF v3"));
  EXPECT_TRUE(line_starting(properties_by_key(dir.path(), "blob2"), "Format").ends_with(" safetensors"));
  // The extension alone does not make a model: other.gguf has the wrong content, and short holds
  // the four opening letters with no version or counts after them.
  EXPECT_FALSE(read_model_file_facts(dir / "other.gguf"));
  EXPECT_FALSE(read_model_file_facts(dir / "short"));
}

TEST(ModelFileFacts, AnIndexShowsItsShards) {
  testing::ScratchDir dir;
  testing::write_file(dir / "model-1.safetensors",
                      testing::safetensors_bytes(R"({"a.0.w":{"dtype":"F32","shape":[2],"data_offsets":[0,8]}})", 8));
  // The index names two shards but only model-1 was written, hence 1 of 2. It has no total size
  // either, so no memory row can be given.
  testing::write_file(dir / "model.safetensors.index.json",
                      R"({"weight_map":{"a.0.w":"model-1.safetensors","a.1.w":"model-2.safetensors"}})");
  const std::string text = properties_by_key(dir.path(), "model.safetensors.index.json");
  EXPECT_TRUE(line_starting(text, "Format").ends_with(" safetensors, in shards")) << text;
  EXPECT_TRUE(line_starting(text, "Shards").ends_with(" 1 of 2 here")) << text;
  EXPECT_EQ(line_starting(text, "Memory to load"), "") << "no size is known";
}

}  // namespace
}  // namespace quendral

/*
 * Checks how read_neural_model_facts turns ONNX, TensorFlow Lite, Keras and Core ML models into a
 * NeuralFacts, and that damaged, foreign or special files give an empty optional instead. The
 * models come from fixtures in the source tree or are built with Proto and written to a
 * ScratchDir. Results are compared partly as struct fields and partly as rendered text, which
 * passes through neural_facts_lines and is picked by label with line(). Some tests skip the files
 * and call the Keras text helpers, the count formatter and the operator tally directly.
 */
#include "core/models/neural_model_facts.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "core/i18n/render.h"
#include "core/models/keras_facts.h"
#include "tests/models/proto_bytes.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::Proto;
using testing::ScratchDir;

// Built on QUENDRAL_SOURCE_DIR, so the fixtures are not looked up relative to the folder the test
// happens to run in.
fs::path fixture(const char* name) { return fs::path(QUENDRAL_SOURCE_DIR) / "tests/models/neural" / name; }

// The lines as "label: value", rendered in the UI language.
std::vector<std::string> lines_of(const NeuralFacts& facts) {
  std::vector<std::string> out;
  for (const FactRow& row : neural_facts_lines(facts)) out.push_back(render(row.label) + ": " + render(row.value));
  return out;
}

// The value of the first line with this label, or "(none)", which lets a test expect that a line
// is left out. The ": " is part of the match, so a label that merely begins with the same word
// does not count; the 2 in substr skips it. For "Kind", the line "Kind: Functional" gives
// "Functional".
std::string line(const NeuralFacts& facts, const std::string& label) {
  for (const std::string& l : lines_of(facts))
    if (l.starts_with(label + ": ")) return l.substr(label.size() + 2);
  return "(none)";
}

TEST(NeuralModelFacts, OnnxModelReadsWithoutItsWeights) {
  std::optional<NeuralFacts> facts = read_neural_model_facts(fixture("net.onnx"));
  ASSERT_TRUE(facts);
  EXPECT_EQ(line(*facts, "Format"), "ONNX IR 8");
  EXPECT_EQ(line(*facts, "Made with"), "pytorch 2.1.0");
  EXPECT_EQ(line(*facts, "Operator sets"), "ai.onnx 17, com.microsoft 1");
  // The input named like an initializer is a weight, not an input.
  ASSERT_EQ(facts->inputs.size(), 1u);
  // A named dimension keeps its name, and an unknown one becomes "?".
  EXPECT_EQ(facts->inputs[0], (NeuralPort{"x", "float32[1,3,height,?]"}));
  EXPECT_EQ(facts->inputs_total, 1u);
  // No shape: the type alone; a shape without dimensions: empty brackets.
  EXPECT_EQ(facts->outputs, (std::vector<NeuralPort>{{"y", "float32"}, {"e", "float32[]"}}));
  // 64×3×3×3 and 64×0 elements.
  EXPECT_EQ(line(*facts, "Parameters"), "1.7 k (1728)");
  EXPECT_EQ(line(*facts, "Nodes"), "6");
  // The counts add up to the six nodes above: 2 + 1 + 1 + 1 + 1. Equal counts follow the byte
  // order of the names, which puts the lowercase com.microsoft operator after Identity.
  EXPECT_EQ(line(*facts, "Most used operators"),
            "Relu × 2, Add × 1, Conv × 1, Identity × 1, com.microsoft.FusedConv × 1");
}

TEST(NeuralModelFacts, OnnxListsSixteenOperatorSetsAndCountsAScalarAsOne) {
  std::optional<NeuralFacts> facts = read_neural_model_facts(fixture("opsets.onnx"));
  ASSERT_TRUE(facts);
  ASSERT_EQ(facts->opsets.size(), 16u);
  EXPECT_EQ(facts->opsets.front(), "d0 0");
  // Sorted as text, d9 would come last; d15 at the end shows that the sets are not put in order of
  // name.
  EXPECT_EQ(facts->opsets.back(), "d15 15");
  // A scalar has no dimensions, and the empty product of dimensions is 1, not 0.
  EXPECT_EQ(facts->parameters, 1u);
  EXPECT_TRUE(facts->inputs.empty());
  EXPECT_EQ(line(*facts, "Made with"), "(none)");
}

TEST(NeuralModelFacts, DamagedOrForeignFilesGiveNoFacts) {
  ScratchDir dir;
  struct Case {
    const char* name;
    std::string bytes;
  };
  // Each entry breaks one expectation. The first ONNX file has a producer but neither IR version
  // nor graph. The cut one keeps 8 of 12 bytes: its graph announces 8 bytes and only 4 follow,
  // ending just before "Relu". The group key is field 9 with wire type 3. One TFLite file carries
  // TFL2 in place of TFL3, the other ends after four bytes. The .h5 file is a usable configuration
  // without the HDF5 signature, and the .keras file stops after two bytes.
  const Case cases[] = {
      {"producer_only.onnx", Proto().text(2, "pytorch").bytes},
      {"empty.onnx", ""},
      {"cut.onnx", Proto().number(1, 8).message(7, Proto().message(1, Proto().text(4, "Relu"))).bytes.substr(0, 8)},
      {"group.onnx", Proto().number(1, 8).bytes + testing::varint((9 << 3) | 3)},
      {"no_version.mlmodel", Proto().message(2, Proto()).bytes},
      {"not_a_model.tflite", std::string("\x08\0\0\0TFL2\0\0\0\0", 12)},
      {"short.tflite", "TFL3"},
      {"not_hdf5.h5", R"({"class_name": "Sequential", "config": {"layers": []}})"},
      {"layers_object.keras", "PK"},
  };
  for (const Case& c : cases) {
    testing::write_file(dir / c.name, c.bytes);
    EXPECT_FALSE(read_neural_model_facts(dir / c.name)) << c.name;
  }
  // A node alone (no IR version) is enough: a graph was seen.
  testing::write_file(dir / "graph_only.onnx", Proto().message(7, Proto().message(1, Proto().text(4, "Relu"))).bytes);
  EXPECT_TRUE(read_neural_model_facts(dir / "graph_only.onnx"));
  EXPECT_FALSE(read_neural_model_facts(fixture("bad_input.tflite")));
}

// The check goes by name and kind of entry, not by content: Model.ONNX is empty and in capitals
// and still counts, while a folder called net.onnx does not. For .mlpackage it is the other way
// round, and only a folder will do.
TEST(NeuralModelFacts, ModelsAreKnownByExtensionAndKindOfEntry) {
  ScratchDir dir;
  fs::create_directory(dir / "net.onnx");
  fs::create_directory(dir / "Model.mlpackage");
  testing::write_file(dir / "file.mlpackage", "");
  testing::write_file(dir / "Model.ONNX", "");
  EXPECT_FALSE(is_neural_model(dir / "net.onnx"));
  EXPECT_TRUE(is_neural_model(dir / "Model.mlpackage"));
  EXPECT_FALSE(is_neural_model(dir / "file.mlpackage"));
  EXPECT_TRUE(is_neural_model(dir / "Model.ONNX"));
  // Nothing was created under this name. A missing path still passes the check, so the reader
  // itself has to end without facts.
  EXPECT_TRUE(is_neural_model(dir / "lost.tflite"));
  EXPECT_FALSE(read_neural_model_facts(dir / "lost.tflite"));
  EXPECT_FALSE(is_neural_model(dir / "notes.txt"));
}

// A FIFO named as a model is never opened to wait for a writer: no facts,
// at once.
TEST(NeuralModelFacts, PipesNamedAsModelsGiveNoFacts) {
  ScratchDir dir;
  for (const char* name : {"x.onnx", "x.mlmodel", "x.tflite", "x.h5", "x.keras"}) {
    // No process opens the other end, so a blocking open would hang the test here instead of
    // failing it. Mode 0600 lets the owner read, so a lack of permission is not what stops the
    // reader.
    ASSERT_EQ(::mkfifo((dir / name).c_str(), 0600), 0);
    EXPECT_FALSE(read_neural_model_facts(dir / name)) << name;
  }
  // The package itself is a real folder, so the pipe is only met one level down, in place of the
  // manifest.
  fs::create_directories(dir / "P.mlpackage/Data");
  ASSERT_EQ(::mkfifo((dir / "P.mlpackage/Manifest.json").c_str(), 0600), 0);
  EXPECT_FALSE(read_neural_model_facts(dir / "P.mlpackage"));
}

TEST(NeuralModelFacts, TfliteNamesOperatorsAndCountsConstantTensors) {
  std::optional<NeuralFacts> facts = read_neural_model_facts(fixture("net.tflite"));
  ASSERT_TRUE(facts);
  EXPECT_EQ(line(*facts, "Format"), "TensorFlow Lite schema 3");
  EXPECT_EQ(line(*facts, "Made with"), "TOCO Converted.");
  // The signature's -1 is unknown; the output falls back to its shape.
  EXPECT_EQ(facts->inputs, (std::vector<NeuralPort>{{"input", "float32[?,224,224,3]"}}));
  EXPECT_EQ(facts->outputs, (std::vector<NeuralPort>{{"output", "float32[1,10]"}}));
  // Only the tensor whose buffer holds data counts, in both subgraphs.
  EXPECT_EQ(facts->parameters, 1728u + 25u);
  // Six operators in the first subgraph, two in the second.
  EXPECT_EQ(facts->nodes, 8u);
  // The eight nodes split into 3 + 2 + 1 + 1 + 1. The three single ones stand in byte order: "?"
  // is 0x3F, "M" 0x4D and "o" 0x6F.
  const std::vector<OperatorCount> expected{{"DEPTHWISE_CONV_2D", 3}, {"GELU", 2}, {"?", 1}, {"MyOp", 1}, {"op 250", 1}};
  EXPECT_EQ(facts->operators, expected);
}

TEST(NeuralModelFacts, KerasArchiveAndHdf5FilesShowTheirInputs) {
  std::optional<NeuralFacts> archive = read_neural_model_facts(fixture("net.keras"));
  ASSERT_TRUE(archive);
  EXPECT_EQ(line(*archive, "Format"), "Keras 3.1.0");
  EXPECT_EQ(line(*archive, "Kind"), "Functional");
  EXPECT_EQ(line(*archive, "Nodes"), "3");
  // The null batch dimension shows as "?", and a type name such as mixed_float16 is passed on as
  // it stands.
  EXPECT_EQ(line(*archive, "Inputs"), "image float32[?,224,224,3], mask mixed_float16[?,224,224,1]");

  std::optional<NeuralFacts> built = read_neural_model_facts(fixture("built.keras"));
  ASSERT_TRUE(built);
  // Without a version the line holds the format name alone, and below, an input without a type
  // shows only its shape.
  EXPECT_EQ(line(*built, "Format"), "Keras");
  EXPECT_EQ(built->inputs, (std::vector<NeuralPort>{{"input", "[?,10]"}}));

  std::optional<NeuralFacts> h5 = read_neural_model_facts(fixture("mnist.h5"));
  ASSERT_TRUE(h5);
  EXPECT_EQ(line(*h5, "Format"), "Keras (HDF5) 2.15.0");
  EXPECT_EQ(line(*h5, "Kind"), "Sequential");
  // The first layer with a batch shape stands for the input; later ones not.
  EXPECT_EQ(h5->inputs, (std::vector<NeuralPort>{{"dense", "float32[?,784]"}}));
}

TEST(NeuralModelFacts, KerasConfigurationsAndVersions) {
  // The layers must be a list; an object in their place gives no facts, even with the other keys
  // present.
  EXPECT_FALSE(keras_config_text_facts(R"({"class_name": "M", "config": {"layers": {}}})"));
  std::string deep;
  // Two hundred brackets are opened and none closed, so the text is both deeply nested and cut
  // short.
  for (int i = 0; i < 200; ++i) deep += "[";
  EXPECT_FALSE(keras_config_text_facts(R"({"class_name": "M", "config": {"layers": )" + deep));
  nlohmann::json twenty = nlohmann::json::array();
  for (int i = 0; i < 20; ++i) twenty.push_back(i);
  // Only the first 16 of the 20 dimensions are written, with no mark for the rest.
  EXPECT_EQ(keras_shape_text(twenty), "[0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15]");
  // Null, a fraction and a string are no dimensions and become "?". So does 2^64 - 1, which does
  // not fit a signed 64-bit integer, while -2 is kept as a number.
  EXPECT_EQ(keras_shape_text(nlohmann::json::parse(R"([null, 1.5, "a", 18446744073709551615, -2])")), "[?,?,?,?,-2]");

  struct Case {
    std::string bytes;
    std::optional<std::string> version;
  };
  // The explicit lengths keep the NUL bytes, at which a plain C string would end. The first is 13
  // + 2 + 1 + 1 + 6 + 1 = 24 bytes. Its "\0002" is the octal escape \000 followed by the digit 2,
  // since an octal escape takes at most three digits. The others mention the name in running text
  // and give no version.
  for (const Case& c : {Case{std::string("keras_version\0\0\x06\0002.15.0\0", 24), "2.15.0"},
                        Case{std::string("keras_version: 2 \0", 18), std::nullopt},
                        Case{"keras_version 2.15", std::nullopt}, Case{"no version", std::nullopt}})
    EXPECT_EQ(find_keras_version(c.bytes), c.version) << c.bytes;
  // The configuration past the first 16 MiB is not looked for.
  ScratchDir dir;
  // The eight-byte HDF5 signature, without which an .h5 file is refused whatever it contains.
  const std::string head("\x89HDF\r\n\x1a\n", 8);
  const std::string config = R"({"class_name": "M", "config": {"layers": []}})";
  // The configuration starts at byte 8 + 16 MiB. The second file differs only in lacking the
  // zeros, so distance alone decides between the two results.
  testing::write_file(dir / "late.h5", head + std::string(16 * 1024 * 1024, '\0') + config);
  EXPECT_FALSE(read_neural_model_facts(dir / "late.h5"));
  testing::write_file(dir / "early.h5", head + config);
  EXPECT_TRUE(read_neural_model_facts(dir / "early.h5"));
}

// Core ML models written field by field: a classifier, an ML program and
// a pipeline, with their inputs and converter.
Proto feature(const std::string& name, const Proto& type) { return Proto().text(1, name).message(3, type); }

TEST(NeuralModelFacts, CoreMlModelsShowKindInputsAndConverter) {
  ScratchDir dir;
  Proto image = Proto().message(4, Proto().number(1, 224).number(2, 224).number(3, 20));
  // The same image with 99 as its third number. The Inputs line below expects the bare size for
  // it, where 20 gives RGB.
  Proto odd_space = Proto().message(4, Proto().number(1, 224).number(2, 224).number(3, 99));
  // The shape is a packed field: varints set end to end in one length-delimited payload, here 01
  // 03 E0 01 E0 01 for 1, 3, 224 and 224.
  Proto array = Proto().message(5, Proto().text(1, testing::varint(1) + testing::varint(3) + testing::varint(224) +
                                                        testing::varint(224)).number(2, 65568));
  // Two key and value entries under the same repeated field; both go into the one "Made with"
  // line, the source in brackets.
  Proto meta = Proto()
                   .message(100, Proto().text(1, "com.github.apple.coremltools.version").text(2, "7.1"))
                   .message(100, Proto().text(1, "com.github.apple.coremltools.source").text(2, "torch==2.1.0"));
  Proto description = Proto()
                          .message(1, feature("image", image))
                          .message(1, feature("odd", odd_space))
                          .message(10, feature("scores", array))
                          .message(100, meta);
  Proto network;
  for (int i = 0; i < 53; ++i) network.message(1, Proto().text(1, "layer"));
  // The field number that holds the network, 403 here, decides the kind; the program and the
  // pipeline below differ by using 502 and 200.
  testing::write_file(dir / "classifier.mlmodel",
                      Proto().number(1, 7).message(2, description).message(403, network).bytes);
  std::optional<NeuralFacts> classifier = read_neural_model_facts(dir / "classifier.mlmodel");
  ASSERT_TRUE(classifier);
  EXPECT_EQ(line(*classifier, "Format"), "Core ML format version 7");
  EXPECT_EQ(line(*classifier, "Kind"), "neural network classifier");
  EXPECT_EQ(line(*classifier, "Made with"), "coremltools 7.1 (torch==2.1.0)");
  EXPECT_EQ(line(*classifier, "Inputs"), "image image 224×224 RGB, odd image 224×224");
  EXPECT_EQ(line(*classifier, "Outputs"), "scores float32[1,3,224,224]");
  EXPECT_EQ(classifier->nodes, 53u);
  // The layers carry just a text in field 1 and nothing that tells their type, so they count as
  // nodes but name no operators.
  EXPECT_TRUE(classifier->operators.empty());

  auto op = [](const std::string& type) { return Proto().text(1, type); };
  auto block = [&](std::initializer_list<const char*> types) {
    Proto b;
    for (const char* t : types) b.message(3, op(t));
    return b;
  };
  // Protocol-buffers maps are repeated entries with the key in field 1 and the value in field 2.
  // Here "CoreML5" maps to a block, and the program below maps function names to functions the
  // same way.
  auto function = [&](std::initializer_list<const char*> types) {
    return Proto().message(3, Proto().text(1, "CoreML5").message(2, block(types)));
  };
  Proto program = Proto()
                      .message(2, Proto().text(1, "main").message(2, function({"conv", "relu", "relu"})))
                      .message(2, Proto().text(1, "other").message(2, function({"matmul"})));
  testing::write_file(dir / "program.mlmodel", Proto().number(1, 8).message(502, program).bytes);
  std::optional<NeuralFacts> ml_program = read_neural_model_facts(dir / "program.mlmodel");
  ASSERT_TRUE(ml_program);
  EXPECT_EQ(line(*ml_program, "Kind"), "ML program");
  // Only the operations of "main" count: 3, not 4, and the matmul of "other" is missing from the
  // operators too.
  EXPECT_EQ(ml_program->nodes, 3u);
  EXPECT_EQ(line(*ml_program, "Most used operators"), "relu × 2, conv × 1");

  Proto models;
  for (int i = 0; i < 3; ++i) models.message(1, Proto().number(1, 4));
  testing::write_file(dir / "pipeline.mlmodel", Proto().number(1, 4).message(200, Proto().message(1, models)).bytes);
  std::optional<NeuralFacts> pipeline = read_neural_model_facts(dir / "pipeline.mlmodel");
  ASSERT_TRUE(pipeline);
  EXPECT_EQ(line(*pipeline, "Kind"), "pipeline of 3 models");
  // The pipeline has no description, so no converter is known and the line is left out.
  EXPECT_EQ(line(*pipeline, "Made with"), "(none)");

  // Field 700 matches no known kind. The format version is still enough for facts, only without a
  // "Kind" line.
  testing::write_file(dir / "unknown.mlmodel", Proto().number(1, 4).message(700, Proto()).bytes);
  std::optional<NeuralFacts> unknown = read_neural_model_facts(dir / "unknown.mlmodel");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(line(*unknown, "Kind"), "(none)");
}

TEST(NeuralModelFacts, CoreMlPackagesStayInsideTheirFolder) {
  ScratchDir dir;
  const std::string model = Proto().number(1, 6).message(500, Proto().message(1, Proto())).bytes;
  // Writes a complete package around the given manifest. A valid model also lies outside the
  // folder, so a refused path cannot be put down to a missing or broken target.
  auto package = [&](const std::string& name, const std::string& manifest) {
    const fs::path folder = dir / (name + ".mlpackage");
    fs::create_directories(folder / "Data/com.apple.CoreML");
    testing::write_file(folder / "Data/com.apple.CoreML/model.mlmodel", model);
    testing::write_file(dir / "outside.mlmodel", model);
    testing::write_file(folder / "Manifest.json", manifest);
    return folder;
  };
  // The padding goes before the last brace, so the JSON stays valid and the text grows by exactly
  // that many bytes.
  auto manifest = [](const std::string& path, std::size_t padding = 0) {
    return R"({"rootModelIdentifier": "A", "itemInfoEntries": {"A": {"path": ")" + path + R"("}})" +
           std::string(padding, ' ') + "}";
  };
  const std::string good = manifest("com.apple.CoreML/model.mlmodel");
  std::optional<NeuralFacts> facts = read_neural_model_facts(package("Good", good));
  ASSERT_TRUE(facts);
  EXPECT_EQ(line(*facts, "Format"), "Core ML package format version 6");
  EXPECT_EQ(facts->nodes, 1u);
  // Paths count from Data: the first ".." leads to the package and the second to the scratch
  // folder, where outside.mlmodel really exists.
  EXPECT_FALSE(read_neural_model_facts(package("Up", manifest("../../outside.mlmodel"))));
  // Joining an absolute path with operator/ drops the left side, so this one would leave the
  // package without any "..".
  EXPECT_FALSE(read_neural_model_facts(package("Root", manifest((dir / "outside.mlmodel").string()))));
  // A manifest of 1 MiB reads; one byte more does not.
  EXPECT_TRUE(read_neural_model_facts(package("Full", manifest("com.apple.CoreML/model.mlmodel", 1048576 - good.size()))));
  EXPECT_FALSE(read_neural_model_facts(package("Over", manifest("com.apple.CoreML/model.mlmodel", 1048577 - good.size()))));
}

TEST(NeuralModelFacts, LinesCountCompactlyAndCutLongPortLists) {
  struct Case {
    std::uint64_t n;
    const char* text;
  };
  // Below 1000 the number stands alone; from there on the exact value follows in brackets. The
  // unit is chosen before rounding: 999999 / 1000 = 999.999 becomes "1000.0 k", not "1.0 M".
  // Thousands and millions get one decimal, the larger unit two.
  for (const Case& c : {Case{0, "0"}, Case{999, "999"}, Case{1000, "1.0 k (1000)"}, Case{1234, "1.2 k (1234)"},
                        Case{999'999, "1000.0 k (999999)"}, Case{1'000'000, "1.0 M (1000000)"},
                        Case{7'241'732'096, "7.24 G (7241732096)"}})
    EXPECT_EQ(compact_count_text(c.n), c.text);

  NeuralFacts facts;
  facts.format = Message::as_is("ONNX");
  facts.format_detail = Message::as_is("");
  // Only the first port has a type; the others must show their bare name with no space after it.
  for (int i = 0; i < 70; ++i) facts.inputs.push_back({"in" + std::to_string(i), i == 0 ? "float32[1]" : ""});
  facts.inputs_total = 70;
  for (int i = 0; i < 5; ++i) facts.outputs.push_back({"out" + std::to_string(i), ""});
  facts.outputs_total = 5;
  facts.operators = {{"A", 9}, {"B", 8}, {"C", 7}, {"D", 6}, {"E", 5}, {"F", 4}, {"G", 3}};
  EXPECT_EQ(line(facts, "Format"), "ONNX");
  // Four ports are shown and the rest are counted: 70 - 4 = 66.
  EXPECT_EQ(line(facts, "Inputs"), "in0 float32[1], in1, in2, in3, 66 more");
  EXPECT_EQ(line(facts, "Outputs"), "out0, out1, out2, out3, 1 more");
  EXPECT_EQ(line(facts, "Most used operators"), "A × 9, B × 8, C × 7, D × 6, E × 5");
  // Exactly four ports need no "more". The total is a field of its own and has to be lowered
  // together with the list.
  facts.outputs.pop_back();
  facts.outputs_total = 4;
  EXPECT_EQ(line(facts, "Outputs"), "out0, out1, out2, out3");
}

TEST(NeuralModelFacts, TheTallyKeepsItsFirstNamesAndSortsByCount) {
  OperatorTally tally;
  // Fills the tally to its 4096 names. After that "late" and "Mul" are dropped as new names, while
  // op7 is already in and rises to 2.
  for (int i = 0; i < 4096; ++i) tally_operator(tally, "op" + std::to_string(i));
  tally_operator(tally, "late");
  tally_operator(tally, "op7");
  tally_operator(tally, "Mul");
  std::vector<OperatorCount> sorted = sorted_operator_counts(tally);
  ASSERT_EQ(sorted.size(), 4096u);
  EXPECT_EQ(sorted[0], (OperatorCount{"op7", 2}));
  EXPECT_EQ(sorted[1].name, "op0");
  OperatorTally equal;
  // Added in reverse order, so the result shows that equal counts are sorted by name and not by
  // arrival.
  tally_operator(equal, "Mul");
  tally_operator(equal, "Add");
  EXPECT_EQ(sorted_operator_counts(equal), (std::vector<OperatorCount>{{"Add", 1}, {"Mul", 1}}));
  EXPECT_TRUE(sorted_operator_counts({}).empty());
}

}  // namespace
}  // namespace quendral

// F3's facts of pictures, tracker modules, neural networks, language models
// and AsciiDoc documents, as the text the viewer opens.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/i18n/render.h"
#include "core/pictures/file_facts.h"
#include "tests/models/gguf_bytes.h"
#include "tests/models/proto_bytes.h"
#include "tests/pictures/picture_bytes.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

// Each test gets two scratch folders: dir for the input files it writes and cache for what
// file_facts writes. Keeping them apart means that nothing written as output can turn up among the
// inputs.
class FactsKindsTest : public ::testing::Test {
 protected:
  // The facts text is written below the user's cache folder, so the variable has to point into the
  // scratch folder before the first call to facts().
  void SetUp() override { env.set("XDG_CACHE_HOME", (cache / "c").string()); }
  FactsView facts(const fs::path& path) {
    return file_facts(path, [](const Message& m) { return render(m); });
  }
  // The text shown for the file, and its kind label.
  std::pair<std::string, std::string> shown(const fs::path& path) {
    // EXPECT_EQ records a failure and goes on, so the early return is needed to keep read_file
    // away from a view that has no text. The caller then compares against two empty strings.
    FactsView view = facts(path);
    EXPECT_EQ(view.kind, FactsView::Kind::Shown) << path;
    if (view.kind != FactsView::Kind::Shown) return {};
    return {testing::read_file(view.text), view.label};
  }
  testing::ScratchDir dir;
  testing::ScratchDir cache;
  testing::ScopedEnv env;
};

TEST_F(FactsKindsTest, AnOnnxModelShowsItsPortsOperatorsAndTheGraphHint) {
  const fs::path model = dir / "net.onnx";
  // The model is copied because its file name becomes the first line of the text, and the test
  // stays clear of the source tree.
  fs::copy_file(fs::path(QUENDRAL_SOURCE_DIR) / "tests/models/neural/net.onnx", model);
  auto [text, kind] = shown(model);
  EXPECT_EQ(kind, "ONNX");
  EXPECT_TRUE(text.starts_with("net.onnx\n\nFormat               ONNX IR 8\n")) << text;
  EXPECT_NE(text.find("Operator sets        ai.onnx 17, com.microsoft 1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Parameters           1.7 k (1728)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nInputs\n  x  float32[1,3,height,?]\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nOutputs\n  y  float32\n  e  float32[]\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nMost used operators\n       2  Relu\n       1  Add\n"), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("\nA terminal cannot draw the graph: the desktop app's preview draws it with Netron.\n"));
  // ONNX models may list their stored weights among the graph inputs as well. The two spaces on
  // both sides of w match how a port line such as "  x  float32" is laid out, so a w inside a word
  // does not count.
  EXPECT_EQ(text.find("  w  "), std::string::npos) << "an initializer shown as an input";
}

// A wide model: the view keeps 64 inputs and says how many more there are,
// and lists the 40 most used of its 50 operators.
TEST_F(FactsKindsTest, AWideModelShowsItsFirstPortsAndOperators) {
  using testing::Proto;
  Proto graph;
  // Operator Op(100 + i) is used i + 1 times, from Op100 once to Op149 50 times, so no two counts
  // tie. The 40 most used have 50 down to 11 uses, which makes Op110 (i = 10) the last one listed.
  for (int i = 0; i < 50; ++i)
    for (int uses = 0; uses <= i; ++uses) graph.message(1, Proto().text(4, "Op" + std::to_string(100 + i)));
  // The inputs run from in0 to in69. The list ends at in63 and leaves 70 - 64 = 6, while the
  // summary line names four and leaves 66.
  for (int i = 0; i < 70; ++i) graph.message(11, Proto().text(1, "in" + std::to_string(i)));
  testing::write_file(dir / "wide.onnx", Proto().number(1, 9).message(7, graph).bytes);
  auto [text, kind] = shown(dir / "wide.onnx");
  EXPECT_NE(text.find("\n  in63  \n  6 more\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("in64"), std::string::npos);
  EXPECT_NE(text.find("Inputs               in0, in1, in2, in3, 66 more\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n      50  Op149\n"), std::string::npos) << text;
  // The blank line and the closing hint straight after Op110 prove that no less used operator
  // follows it.
  EXPECT_NE(text.find("\n      11  Op110\n\nA terminal"), std::string::npos) << text;
}

TEST_F(FactsKindsTest, APictureShowsItsFactsAndWhyNotItsPixels) {
  // After the pixel data come the marker byte and 768 bytes, which are the 256 three-byte colours
  // of a PCX palette.
  testing::write_file(dir / "photo.pcx", testing::pcx_file(2, 2, 8, 1, 2, std::string(4, '\xc1') + std::string(1, '\x0c') +
                                                                             std::string(768, '\0')));
  auto [text, kind] = shown(dir / "photo.pcx");
  EXPECT_EQ(kind, "PCX");
  EXPECT_TRUE(text.starts_with("photo.pcx\n\nFormat")) << text;
  EXPECT_TRUE(text.ends_with("\nA terminal cannot draw it: the desktop app's preview shows the picture.\n")) << text;
  // A picture whose facts do not read goes to the viewer, no later kind.
  testing::write_file(dir / "broken.pcx", "not a picture");
  EXPECT_EQ(facts(dir / "broken.pcx").kind, FactsView::Kind::NoFacts);
}

TEST_F(FactsKindsTest, ALanguageModelShowsItsWholeChatTemplate) {
  const std::string chat = "{% for m in messages %}{{ m.content }}\n{% endfor %}";
  // The name has no extension, so the kind has to be told from the content.
  testing::write_file(dir / "model", testing::GgufBytes()
                                         .text("general.architecture", "llama")
                                         .text("tokenizer.chat_template", chat)
                                         .bytes());
  auto [text, kind] = shown(dir / "model");
  EXPECT_EQ(kind, "GGUF v3");
  // The template has a line break of its own. Matching the end of the text shows that it is
  // neither cut at that break nor shortened.
  EXPECT_TRUE(text.ends_with("\nChat template\n\n" + chat + "\n")) << text;
}

TEST_F(FactsKindsTest, AnAsciidocDocumentShowsItsReadingText) {
  // The attribute line disappears from the text, {product} is replaced by its value, the bold
  // marks are dropped, and the title is underlined with as many signs as it has letters.
  testing::write_file(dir / "guide.adoc", "= Guide\n:product: Viewer\n\n{product} 2 is *here*.\n");
  auto [text, kind] = shown(dir / "guide.adoc");
  EXPECT_EQ(kind, "AsciiDoc");
  EXPECT_EQ(text, "Guide\n=====\n\nViewer 2 is here.\n");
}

// A pipe, whatever its name, is never opened to wait for a writer: F3 goes
// on to the viewer, which says it reads files only.
TEST_F(FactsKindsTest, PipesHaveNoFacts) {
  // One name has no extension and the others have one for each kind, so every way into the readers
  // meets a pipe.
  for (const char* name : {"pipe", "x.pcx", "x.mod", "x.onnx", "x.gguf", "x.adoc"}) {
    ASSERT_EQ(::mkfifo((dir / name).c_str(), 0600), 0);
    EXPECT_TRUE(has_file_facts_name(dir / name)) << name;
    // Opening a pipe for reading blocks until something writes to it, and nothing here does. A
    // reader that opened it would hang the test rather than fail it.
    EXPECT_EQ(facts(dir / name).kind, FactsView::Kind::NoFacts) << name;
  }
  EXPECT_FALSE(has_file_facts_name(dir / "notes.txt"));
}

}  // namespace
}  // namespace quendral

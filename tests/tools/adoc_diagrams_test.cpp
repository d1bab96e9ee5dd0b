/*
 * Diagram blocks in AsciiDoc text are found, drawn by a container program and put back as inline
 * pictures, while the rest of the text must stay the same byte for byte. The drawing tests put a
 * fake `podman` script first on the PATH and inspect the calls it recorded, so no real container
 * runs. The finder and the base64 encoder are tested on their own.
 */
#include "core/tools/adoc_diagrams.h"
#include "core/tools/adoc_blocks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/support/scratch.h"
#include "tests/tools/fake_runtime.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

// Joins style and body into one string, so a case can state both at once; the body comes without
// the line end before its closing delimiter.
std::vector<std::string> styles_found(const std::string& text) {
  std::vector<std::string> out;
  for (const DiagramBlock& b : find_diagram_blocks(document_lines(text))) out.push_back(b.style + ":" + b.body);
  return out;
}

TEST(AdocDiagramsTest, DiagramBlocksAreFoundByTheirStyleAndDelimiters) {
  // The style is the lower-cased first word, cut at `#`, `%` or a comma. A title may stand before
  // the delimiter, other text may not. The closing line may have trailing spaces but must be as
  // long as the opening one: five dashes do not close four. What lies inside a block is not
  // searched again.
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"[plantuml]\n.Sequence\n----\nA -> B\nB -> A\n----\n", {"plantuml:A -> B\nB -> A"}},
      {"[graphviz#flow.big, svg]\n....\ndigraph{}\n....", {"graphviz:digraph{}"}},
      {"[source]\n----\ncode\n----", {}},
      {"[[anchor]]\n----\nx\n----", {}},
      {"[dot]\n----\nx\n----   \n", {"dot:x"}},
      {"[dot]\n----\nx\n-----\n", {}},
      {"[mermaid]\n----\n[dot]\n....\ny\n....\n----", {"mermaid:[dot]\n....\ny\n...."}},
      {"[dot]\nno rule\n----\nx\n----", {}},
      {"[ PlantUML %autowidth ]\n----\nx\n----", {"plantuml:x"}},
  };
  for (const auto& [text, found] : cases) EXPECT_EQ(styles_found(text), found) << text;
}

class AdocDrawingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The cache goes into the scratch folder, so nothing drawn for one test is found by another.
    env.set("XDG_CACHE_HOME", (dir / "cache").string());
    env.prepend_path(dir.path());
    config.container = "podman";
    config.images["kroki"] = "example.org/kroki:1";
    config.images["plantuml"] = "example.org/plantuml:1";
  }
  // Declared first and so destroyed last, after the environment that points into it.
  testing::ScratchDir dir;
  testing::ScopedEnv env;
  PreviewConfig config;
};

TEST_F(AdocDrawingTest, ADrawnBlockBecomesItsTitleAndOneInlinePicture) {
  // Only the plantuml image is on the machine: the graphviz block stays.
  testing::FakeRuntime podman(dir.path(), "podman",
                              {{"image", "case \"$*\" in *kroki*) exit 1;; esac; echo 1000"},
                               {"run", "cat > /dev/null; printf '<svg>drawn</svg>'"}});
  // Line ends are mixed and the last line has none, which would show any rewriting of text outside
  // the blocks.
  const std::string text =
      "= Doc\r\n\r\n[plantuml]\n.Sequence\n----\nA -> B\n----\n\n[graphviz]\n----\ndigraph{}\n----\nend";
  EXPECT_EQ(render_adoc_diagrams(config, text, StopFlag()),
            "= Doc\r\n\r\n.Sequence\nimage::data:image/svg+xml;base64," + encode_base64("<svg>drawn</svg>") +
                "[plantuml]\n\n[graphviz]\n----\ndigraph{}\n----\nend");
  const auto runs = podman.calls_of("run");
  // Only the plantuml block got as far as a run; the check must stop the test here, as runs[0] is
  // read next.
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_NE(std::find(runs[0].begin(), runs[0].end(), "--network=none"), runs[0].end());
  EXPECT_NE(std::find(runs[0].begin(), runs[0].end(), "PLANTUML_SECURITY_PROFILE=SANDBOX"), runs[0].end());
  // The diagram's image is never pulled.
  EXPECT_TRUE(podman.calls_of("pull").empty());
}

TEST_F(AdocDrawingTest, WhatCannotBeDrawnStaysAsWrittenByteForByte) {
  // The image is reported as present, so the failure comes from the run itself, which prints
  // something that is no picture and exits with 1.
  testing::FakeRuntime podman(dir.path(), "podman",
                              {{"image", "echo 1000"}, {"run", "cat > /dev/null; echo 'no picture'; exit 1"}});
  for (const std::string& text : {std::string("= Plain\r\n\r\nNo diagrams.\r\n"), std::string("[dot]\n----\nx\n----"),
                                  std::string("[mermaid]\n----\ngraph TD\n----\n")})
    EXPECT_EQ(render_adoc_diagrams(config, text, StopFlag()), text);
}

TEST_F(AdocDrawingTest, AStopKillsTheDiagramBeingDrawnAndLeavesTheRestAsWritten) {
  testing::FakeRuntime podman(dir.path(), "podman", {{"image", "echo 1000"}, {"run", "exec sleep 60"}, {"kill", "true"}});
  // Far longer than the test may last, so only the stop can end the run.
  config.timeout = 600;
  const std::string text = "[dot]\n----\na\n----\n[dot]\n----\nb\n----\n[dot]\n----\nc\n----";
  StopFlag stop;
  // The stop comes while the first diagram is being drawn, however long a
  // busy machine takes to get there.
  std::thread stopper([stop, &podman] {
    // Waits at most 30 seconds (3000 times 10 ms) for the first run to be recorded. The lambda
    // holds a copy of the flag, and its request must reach the one given to the renderer.
    for (int i = 0; i < 3000 && podman.calls_of("run").empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stop.request();
  });
  const auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(render_adoc_diagrams(config, text, stop), text);
  stopper.join();
  // Well below the 60 seconds the fake run sleeps, so waiting for it to end would fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(20));
  // Three blocks but one run: after the stop the other two are not begun.
  EXPECT_EQ(podman.calls_of("run").size(), 1u);
  EXPECT_EQ(podman.calls_of("kill").size(), 1u);
}

TEST(AdocBase64Test, EncodesWithPadding) {
  // Lengths 1, 2 and 3 cover two padding signs, one and none.
  const std::pair<std::string, std::string> cases[] = {{"", ""}, {"h", "aA=="}, {"hi", "aGk="}, {"hi!", "aGkh"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(encode_base64(in), out);
}

}  // namespace
}  // namespace quendral

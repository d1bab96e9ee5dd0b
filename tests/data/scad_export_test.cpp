#include "core/data/scad_export.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/data/converter_run.h"
#include "core/fs/cache_work_dir.h"
#include "core/platform/find_program.h"
#include "tests/support/scratch.h"
#include "tests/tools/fake_runtime.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

class ScadExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env.set("XDG_CACHE_HOME", (scratch.path() / "cache").string());
    env.prepend_path(scratch.path());
    work = scratch.path() / "work";
    fs::create_directories(work);
  }
  // Neither stops the run nor listens to its events; only the model and the program differ between
  // tests.
  Result<fs::path> picture_of(const fs::path& model, const fs::path& program) {
    ConverterChoice choice{ConvertTool::OpenScad, LocalTool{program}};
    return run_converter(choice, ConversionOp::of(ConversionOpKind::Model), model, work, "svg", std::nullopt,
                         StopFlag(), [](const ToolEvent&) {});
  }
  static std::string read(const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  testing::ScratchDir scratch;
  testing::ScopedEnv env;
  fs::path work;
};

TEST_F(ScadExportTest, ACubesPictureIsAPngInAnSvg) {
  const std::optional<fs::path> openscad = find_program("openscad");
  if (!openscad) GTEST_SKIP() << "no openscad here";
  const fs::path model = scratch.path() / "cube.scad";
  std::ofstream(model) << "cube(10);\n";
  Result<fs::path> made = picture_of(model, *openscad);
  ASSERT_TRUE(made) << made.error().debug_text();
  EXPECT_EQ(*made, work / "out.svg");
  const std::string svg = read(*made);
  EXPECT_TRUE(svg.starts_with("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1024\" height=\"768\"")) << svg.substr(0, 200);
  // The match runs into the encoded data, so the bytes have to begin as a PNG does and not just be
  // labelled as one.
  EXPECT_NE(svg.find("href=\"data:image/png;base64,iVBORw0KGgo"), std::string::npos);
}

TEST_F(ScadExportTest, WhatOpenScadMadeIsReadWarily) {
  // A stand-in openscad: writes `stl` to the path after "-o".
  auto with_output = [&](const std::string& bytes) {
    std::ofstream(scratch.path() / "made.stl", std::ios::binary) << bytes;
    return std::make_unique<testing::FakeRuntime>(
        scratch.path(), "openscad",
        std::map<std::string, std::string>{
            {"--help", "echo usage"},
            {"-o", "cp '" + (scratch.path() / "made.stl").string() + "' \"$2\""}});
  };
  const fs::path model = scratch.path() / "m.scad";
  std::ofstream(model) << "cube(1);\n";
  // A count of 5 over 4 records.
  std::string stl(80, ' ');
  // The length 4 is needed because the literal holds zero bytes. Five records would take 84 + 5 *
  // 50 = 334 bytes, but the file has only 284.
  stl += std::string("\x05\0\0\0", 4) + std::string(4 * 50, '\0');
  auto fake = with_output(stl);
  Result<fs::path> empty = picture_of(model, fake->path());
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().msg().key, "scad.empty");
  EXPECT_FALSE(fs::exists(work / "out.svg"));
  // Installed without "--backend" in its help: never given it.
  for (const auto& call : fake->calls_of("-o"))
    EXPECT_EQ(std::find(call.begin(), call.end(), "--backend=manifold"), call.end());
}

}  // namespace
}  // namespace quendral

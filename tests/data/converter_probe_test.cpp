// The converters' choice with a container runtime and no installed program:
// a built-in image runs only once the user names it, and then exactly as
// named; until then the answer says how to name one.

#include "core/data/converter_probe.h"

#include <gtest/gtest.h>

#include "core/config/preview_config.h"
#include "core/i18n/language.h"
#include "core/i18n/render.h"
#include "tests/support/scratch.h"
#include "tests/tools/fake_runtime.h"

namespace quendral {
namespace {

TEST(ConverterChoice, AContainerRunsOnlyTheImageTheUserNamed) {
  set_language("en-GB");
  testing::ScratchDir bin;
  testing::FakeRuntime podman(bin.path(), "podman");
  testing::ScopedEnv env;
  env.set("PATH", bin.path().string());
  struct Case {
    ConvertTool tool;
    const char* key;
  };
  for (const Case& c : {Case{ConvertTool::Ffmpeg, "ffmpeg"}, Case{ConvertTool::ImageMagick, "imagemagick"},
                        Case{ConvertTool::OpenScad, "openscad"}}) {
    PreviewConfig config = default_preview_config();
    config.container = "podman";
    const ConverterChoice without = probe_conversion_tool(config, c.tool);
    const auto* refused = std::get_if<UnavailableTool>(&without.how);
    ASSERT_NE(refused, nullptr) << c.key;
    const std::string key(c.key);
    EXPECT_NE(render(refused->message).find("No image for " + key + ": set [preview.images] " + key + " in the config"),
              std::string::npos)
        << render(refused->message);

    // An empty entry names no image either.
    config.images[key] = "";
    EXPECT_TRUE(std::holds_alternative<UnavailableTool>(probe_conversion_tool(config, c.tool).how)) << c.key;

    config.images[key] = "example.org/me/" + key + ":7";
    const ConverterChoice with = probe_conversion_tool(config, c.tool);
    const auto* boxed = std::get_if<ContainerTool>(&with.how);
    ASSERT_NE(boxed, nullptr) << c.key;
    EXPECT_EQ(boxed->image, "example.org/me/" + key + ":7");
  }
  EXPECT_TRUE(podman.calls_of("pull").empty());
}

}  // namespace
}  // namespace quendral

/*
 * Runs export_files against a fake podman, a shell script put first on PATH, and checks the
 * outcomes, the files left beside the inputs and the texts handed to the sinks. Each test gives
 * the export a scratch folder, a cache inside it and a PreviewConfig that names the runtime and
 * the image. The fake's "run" answer writes its result into the folder mounted at /out, so the way
 * from input to placed file is walked without a container. The environment must be changed before
 * export_files is called, as that is how the fake is found.
 */
#include "core/tools/export_job.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/i18n/language.h"
#include "core/i18n/render.h"
#include "tests/support/scratch.h"
#include "tests/tools/fake_runtime.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

// A stop asked for as the second of three diagrams starts: its run is
// stopped, the third gets no outcome, and nothing of the second is kept.
TEST(ExportJobTest, AStopEndsTheExportAtTheFileItReaches) {
  set_language("en-GB");
  testing::ScratchDir dir;
  testing::ScopedEnv env;
  env.set("XDG_CACHE_HOME", (dir / "cache").string());
  env.prepend_path(dir.path());
  // The "run" text finds the output folder in the mount argument: from
  // type=bind,"source=/tmp/x",target=/out it cuts all up to source= and then the closing quote
  // with the target, which leaves /tmp/x.
  testing::FakeRuntime podman(
      dir.path(), "podman",
      {{"image", "echo 1000"},
       {"kill", "true"},
       {"run", "for a in \"$@\"; do case \"$a\" in *target=/out) o=\"${a#*source=}\"; o=\"${o%%\\\",target=/out}\";; "
               "esac; done; printf x > \"$o/all.svg\""}});
  std::vector<fs::path> inputs;
  for (const char* name : {"a.drawio", "b.drawio", "c.drawio"}) {
    inputs.push_back(dir / name);
    std::ofstream(inputs.back()) << "<mxGraphModel/>";
  }
  PreviewConfig config;
  config.drawio = true;
  config.container = "podman";
  config.images["drawio"] = "docker.io/rlespinasse/drawio-desktop-headless:latest";
  StopFlag stop;
  ExportSinks sinks;
  std::vector<std::size_t> started;
  sinks.started = [&](std::size_t i) {
    started.push_back(i);
    // Indexes count from 0, so this is b.drawio. The request is made inside the callback, before
    // that file has a result.
    if (i == 1) stop.request();
  };
  sinks.status = [](const Message&) {};
  sinks.words = [](const Message& m) { return render(m); };
  const std::vector<ExportOutcome> outcomes = export_files(config, ExportOp::DrawioSvg, inputs, stop, sinks);
  // The list ends at the stopped file, so outcomes[i] still belongs to inputs[i].
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_TRUE(outcomes[0]);
  ASSERT_FALSE(outcomes[1]);
  EXPECT_EQ(render(outcomes[1].error()), "Stopped: what it was making is not kept");
  EXPECT_EQ(started, (std::vector<std::size_t>{0, 1}));
  EXPECT_TRUE(fs::exists(dir / "a.svg"));
  EXPECT_FALSE(fs::exists(dir / "b.svg"));
  EXPECT_FALSE(fs::exists(dir / "c.svg"));
}

// A missing image is pulled first, its progress shown as it comes; the
// export then goes on.
TEST(ExportJobTest, AMissingImageIsPulledWithItsProgressShown) {
  set_language("en-GB");
  testing::ScratchDir dir;
  testing::ScopedEnv env;
  env.set("XDG_CACHE_HOME", (dir / "cache").string());
  env.prepend_path(dir.path());
  // This marker file plays the image being there: "image" fails until "pull" has created it, and
  // answers 1000 from then on.
  const std::string pulled = (dir / "pulled").string();
  // The sleep keeps the pull running after its first line, so that the line has time to reach the
  // status sink.
  testing::FakeRuntime podman(
      dir.path(), "podman",
      {{"image", "test -e '" + pulled + "' && echo 1000 || exit 1"},
       {"pull", "echo 'Copying blob 1 of 3'; sleep 1; : > '" + pulled + "'"},
       {"run", "for a in \"$@\"; do case \"$a\" in *target=/out) o=\"${a#*source=}\"; o=\"${o%%\\\",target=/out}\";; "
               "esac; done; printf x > \"$o/all.svg\""}});
  const fs::path input = dir / "a.drawio";
  std::ofstream(input) << "<mxGraphModel/>";
  PreviewConfig config;
  config.drawio = true;
  config.container = "podman";
  config.images["drawio"] = "docker.io/rlespinasse/drawio-desktop-headless:latest";
  ExportSinks sinks;
  std::vector<std::string> shown;
  sinks.started = [](std::size_t) {};
  sinks.status = [&](const Message& m) { shown.push_back(render(m)); };
  sinks.words = [](const Message& m) { return render(m); };
  const std::vector<ExportOutcome> outcomes = export_files(config, ExportOp::DrawioSvg, {input}, StopFlag(), sinks);
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_TRUE(outcomes[0]) << outcomes[0].error().debug_text();
  EXPECT_TRUE(fs::exists(dir / "a.svg"));
  EXPECT_EQ(podman.calls_of("pull").size(), 1u);
  ASSERT_FALSE(shown.empty());
  // Only the first text is compared, since more may follow it while the pull lasts.
  EXPECT_EQ(shown.front(), "Pulling docker.io/rlespinasse/drawio-desktop-headless:latest… Copying blob 1 of 3");
}

}  // namespace
}  // namespace quendral

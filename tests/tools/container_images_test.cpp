/*
 * Checks the wording of image sizes, the table of pinned images, the lookups by reference, and the
 * runtime commands that measure, inspect, remove and pull images. Commands run against a
 * FakeRuntime, a scripted runtime in a ScratchDir made from pairs of subcommand and shell answer.
 * A test compares the parsed result and often the recorded argument lists too, so both directions
 * of the exchange are pinned. The pull tests also read pulls_in_progress(), a map keyed by
 * reference that the pulling thread fills while others look at it.
 */
#include "core/tools/container_images.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "core/i18n/render.h"
#include "core/tools/tool_kinds.h"
#include "tests/support/scratch.h"
#include "tests/tools/fake_runtime.h"

namespace quendral {
namespace {

using testing::FakeRuntime;
using testing::ScratchDir;

// The step to gigabytes comes at 1000, not 1024, and tenths are cut rather than rounded: 1999
// reads "1.9 GB" and 1050 reads "1.0 GB".
TEST(ContainerImages, MegabytesReadAsMegabytesOrCutGigabytes) {
  const std::pair<std::uint32_t, const char*> cases[] = {
      {0, "0 MB"}, {999, "999 MB"}, {1000, "1.0 GB"}, {1050, "1.0 GB"}, {1999, "1.9 GB"}, {2800, "2.8 GB"},
      {5999, "5.9 GB"}};
  for (const auto& [mb, text] : cases) EXPECT_EQ(render(format_megabytes(mb)), text) << mb;
}

// The docker.io/ prefix and the digest play no part in the lookup, so the long and the short
// spelling give the same pair. The rest of the path does count: example.org/me/ocrmypdf-alpine
// shares its last part with a known image and still has no known size.
TEST(ContainerImages, KnownSizesFollowTheImageUnderAnyDigestAndAnyRegistrySpelling) {
  using Sizes = std::optional<std::pair<std::uint32_t, std::uint32_t>>;
  const std::pair<const char*, Sizes> cases[] = {
      {"docker.io/jbarlow83/ocrmypdf-alpine:latest@sha256:" "0000000000000000000000000000000000000000000000000000000000000000",
       Sizes(std::pair<std::uint32_t, std::uint32_t>(310, 850))},
      {"jbarlow83/ocrmypdf-alpine:latest", Sizes(std::pair<std::uint32_t, std::uint32_t>(310, 850))},
      {"texlive/texlive:latest-medium", Sizes(std::pair<std::uint32_t, std::uint32_t>(960, 2200))},
      {"ghcr.io/typst/typst:latest", Sizes(std::pair<std::uint32_t, std::uint32_t>(29, 65))},
      {"example.org/me/ocrmypdf-alpine:latest", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [reference, sizes] : cases) EXPECT_EQ(known_image_sizes(reference), sizes) << reference;
  EXPECT_EQ(image_registry("localhost/x:1"), "localhost");
  EXPECT_EQ(image_registry("my.registry:5000/x/y:1"), "my.registry:5000");
  // The part before the slash counts as a registry when it looks like a host, as localhost and
  // my.registry:5000 do; "texlive" is a plain namespace and falls to the default.
  EXPECT_EQ(image_registry("texlive/texlive:latest"), kDefaultRegistry);
  EXPECT_EQ(image_registry("alpine"), kDefaultRegistry);
}

TEST(ContainerImages, EveryEngineOfTheKindsHasOneImageRowAndNoneRunsUnpinned) {
  // Adding or dropping a row in the table means changing this count as well.
  ASSERT_EQ(pinned_images().size(), 22u);
  for (const ToolKind& kind : tool_kinds())
    for (const ToolKindMember& member : kind.members) {
      const auto row = std::find_if(pinned_images().begin(), pinned_images().end(),
                                    [&](const PinnedImage& i) { return i.engine == member.engine; });
      EXPECT_NE(row, pinned_images().end()) << member.engine;
    }
  for (const PinnedImage& image : pinned_images()) {
    // A reference is offered only with a real digest of 64 hex digits.
    if (image.digest.empty()) {
      // An empty digest marks an image without a pin, and such an engine must yield no reference
      // at all rather than one that follows a tag.
      EXPECT_EQ(pinned_reference(image.engine), std::nullopt) << image.engine;
    } else {
      EXPECT_EQ(image.digest.size(), 64u) << image.engine;
      // The marker has to start exactly where the plain reference ends, so the pinned form is the
      // reference, tag included, followed by the digest.
      EXPECT_EQ(pinned_reference(image.engine)->find("@sha256:"), image.reference.size()) << image.engine;
    }
  }
}

TEST(ContainerImages, DescriptionsSayWhatTheImageDoesItsSizeAndItsCost) {
  const auto tika = describe_tool_images("tika", "docker.io/apache/tika:4.1.0");
  ASSERT_TRUE(tika);
  // The text is put together from what the image does, its size and its cost. A reference without
  // a digest is enough to find the size.
  EXPECT_EQ(render(*tika), render(Message("image.what.tika")) + " About 190 MB to download, 440 MB on disk. " +
                               render(Message("image.cost.tika")));
  const auto gxps = describe_tool_images("gxps", "");
  ASSERT_TRUE(gxps);
  EXPECT_NE(render(*gxps).find("Its size depends on the image you set."), std::string::npos);
  // The size sentence follows the reference and not the tool: ocrmypdf has a known image, but a
  // user's own image gets the open wording.
  const auto own = describe_tool_images("ocrmypdf", "example.org/me/ocr:1");
  EXPECT_NE(render(*own).find("Its size depends on the image you set."), std::string::npos);
  EXPECT_EQ(describe_tool_images("nonsense", "x"), std::nullopt);
}

TEST(ContainerImages, DiskUseReadsEitherJsonFormAndTheSizeText) {
  // RawSize wins over the rounded Size text, as 123456789 beside "1GB" shows, but a negative one
  // is passed over for Size. Units are decimal, so 512kB is 512000 bytes, and "3 GiB" gives no
  // figure. Output may be one array or one object on each line.
  const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
      {R"([{"Type":"Images","RawSize":123456789,"Size":"1GB"}])", 123456789},
      {R"([{"Type":"Containers","Size":"9GB"},{"Type":"Images","Size":"1.234GB"}])", 1234000000},
      {"{\"Type\":\"Images\",\"Size\":\"512kB\"}\n{\"Type\":\"Containers\",\"Size\":\"0B\"}\n", 512000},
      {"{\"Type\":\"Images\",\"Size\":\"3 GiB\"}\n", std::nullopt},
      {"{\"Type\":\"Images\",\"Size\":\"1MB\"}\n\n{\"Type\":\"Volumes\"}\n", std::nullopt},
      {R"([{"Type":"Images","RawSize":-5,"Size":"2 MB"}])", 2000000},
      {R"([{"Type":"Volumes","Size":"2 MB"}])", std::nullopt},
      {"not json", std::nullopt},
  };
  for (const auto& [output, bytes] : cases) EXPECT_EQ(images_disk_use_from_json(output), bytes) << output;

  ScratchDir dir;
  FakeRuntime docker(dir.path(), "docker", {{"system", "echo '{\"Type\":\"Images\",\"Size\":\"512kB\"}'"}});
  EXPECT_EQ(container_images_disk_use(docker.path()), 512000u);
  EXPECT_EQ(docker.calls_of("system"), (std::vector<std::vector<std::string>>{{"system", "df", "--format", "json"}}));
  // The answer is well-formed JSON, so the missing result can come only from the exit status.
  FakeRuntime failing(dir.path(), "podman", {{"system", "echo '[{\"Type\":\"Images\",\"RawSize\":1}]'; exit 1"}});
  EXPECT_EQ(container_images_disk_use(failing.path()), std::nullopt);
}

TEST(ContainerImages, AnImageSizeIsThereOnlyForAWholeNumber) {
  // Blanks and a plus sign are accepted around a whole number. The row of twenty nines is above
  // 18446744073709551615, the largest 64-bit value, and must give no size instead of a wrapped or
  // clamped one.
  const std::pair<std::string, std::optional<std::uint64_t>> cases[] = {
      {"echo 4096", 4096}, {"echo ' +17 '", 17}, {"echo -1", std::nullopt}, {"echo 1.5", std::nullopt},
      {"echo 99999999999999999999", std::nullopt}, {"echo 5; exit 1", std::nullopt}};
  for (const auto& [answer, size] : cases) {
    // A new folder and runtime for each case keep an earlier script or call record from reaching
    // the next one.
    ScratchDir dir;
    FakeRuntime podman(dir.path(), "podman", {{"image", answer}});
    EXPECT_EQ(container_image_size(podman.path(), "a:1"), size) << answer;
    EXPECT_EQ(podman.calls().back(), (std::vector<std::string>{"image", "inspect", "--format", "{{.Size}}", "a:1"}));
  }
}

TEST(ContainerImages, RemovalFailsWithTheRuntimesFirstErrorLine) {
  ScratchDir dir;
  FakeRuntime ok(dir.path(), "docker", {{"image", "true"}});
  EXPECT_TRUE(remove_container_image(ok.path(), "a:1"));
  EXPECT_EQ(ok.calls().back(), (std::vector<std::string>{"image", "rm", "a:1"}));
  // The blank lines come first on purpose: the first line with any text is wanted, without its
  // carriage return.
  FakeRuntime busy(dir.path(), "podman", {{"image", "printf '\\r\\n  \\nError: image in use\\r\\nsecond\\n' >&2; exit 2"}});
  Status removed = remove_container_image(busy.path(), "a:1");
  ASSERT_FALSE(removed);
  EXPECT_EQ(render(removed.error()), "Error: image in use");
}

TEST(ContainerImages, APullShowsItsNewestLineAndReportsItsLastErrorLine) {
  ScratchDir dir;
  const auto go = dir / "go";
  // Progress arrives split by carriage returns as well as newlines. The script then waits for the
  // file "go", which holds the pull open long enough for its newest line to be seen.
  FakeRuntime podman(dir.path(), "podman",
                     {{"pull", "printf 'Trying\\rCopying 10%%\\rCopying 50%%\\n'; while [ ! -e '" + go.string() +
                                   "' ]; do sleep 0.05; done; printf 'Error: one\\nError: manifest unknown\\n\\n' >&2; "
                                   "exit 1"}});
  const std::string reference = "example.org/x/y:1@sha256:abc";
  Status pulled;
  // The thread writes pulled and the test reads it after join(), so the two need no lock.
  std::thread puller([&] { pulled = pull_container_image(podman.path(), reference, StopFlag()); });
  std::string seen;
  // Gives up after 200 rounds of 20 ms, about four seconds, so a missing progress line fails the
  // test instead of hanging it.
  for (int i = 0; i < 200 && seen != "Copying 50%"; ++i) {
    const auto now = pulls_in_progress();
    if (auto found = now.find(reference); found != now.end()) seen = found->second;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // This must not be an ASSERT: leaving the test here would destroy a thread that is still
  // joinable, which ends the whole process.
  EXPECT_EQ(seen, "Copying 50%");
  // Creating the file lets the script go on to its error; without it join() would wait on a script
  // that does not end.
  std::ofstream(go) << "";
  puller.join();
  ASSERT_FALSE(pulled);
  // The message leaves the digest out of the reference and takes the last error line that has
  // text, skipping the empty one after it.
  EXPECT_EQ(render(pulled.error()), "Pulling example.org/x/y:1 failed: Error: manifest unknown");
  EXPECT_EQ(pulls_in_progress().count(reference), 0u);
  EXPECT_EQ(podman.calls_of("pull"), (std::vector<std::vector<std::string>>{{"pull", reference}}));
}

TEST(ContainerImages, AStoppedPullEndsAtOnceAndLeavesNoEntry) {
  ScratchDir dir;
  // exec puts sleep in the place of the shell, so ending that one process leaves no sleeping child
  // behind.
  FakeRuntime podman(dir.path(), "podman", {{"pull", "exec sleep 300"}});
  StopFlag stop;
  stop.request();
  Status pulled = pull_container_image(podman.path(), "a:1", stop);
  ASSERT_FALSE(pulled);
  EXPECT_EQ(pulled.error().msg().key, "searchable.stopped");
  EXPECT_TRUE(pulls_in_progress().empty());
  // The temporary runtime lives until the end of this full expression, so its script is still
  // there while the pull runs. A new StopFlag shows that the earlier stop does not carry over.
  EXPECT_TRUE(pull_container_image(FakeRuntime(dir.path(), "docker", {{"pull", "true"}}).path(), "b:1", StopFlag()));
}

}  // namespace
}  // namespace quendral

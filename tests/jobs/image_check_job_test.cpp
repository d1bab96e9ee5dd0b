#include "app/shell/image_check_job.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "app/shell/jobs.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/selection_facts.h"
#include "core/archive/image_registry.h"
#include "tests/archive/image_fixture.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::make_image;
using testing::ScratchDir;
using testing::small_image;

class ImageCheckJob : public ::testing::Test {
 protected:
  void SetUp() override {
    // Job bodies are held here instead of started, so the test decides
    // when the check runs.
    app.jobs().set_launcher([this](std::function<void()> body) { held.push_back(std::move(body)); });
  }

  // Runs the held check on a thread of its own and lets the loop take its
  // answer.
  void run_held_check() {
    ASSERT_EQ(held.size(), 1u);
    std::thread(std::move(held.front())).join();
    held.clear();
    app.input().hint_dirty = false;
    app.jobs().pump(app);
  }

  ScratchDir dir;
  App app;
  std::vector<std::function<void()>> held;
};

// The loop's question never reads a plain tar: it answers at once, a job
// reads the file, and its answer comes back through the job's channel and
// is kept from then on.
TEST_F(ImageCheckJob, TheLoopAnswersAtOnceAndTheJobsAnswerArrivesThroughItsChannel) {
  ASSERT_TRUE(make_image(small_image("docker-archive", dir / "image.tar"), dir.path()));
  ASSERT_EQ(std::system(("tar -C '" + dir.path().string() + "' -cf '" + (dir / "plain.tar").string() + "' image.tar")
                            .c_str()),
            0);
  struct Case {
    fs::path tar;
    bool read_only;
  } cases[] = {
      {dir / "image.tar", true},
      {dir / "plain.tar", false},
      {dir / "gone.tar", false},  // a tar that cannot be read is taken for a tar
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tar.string());
    EXPECT_EQ(archive_read_only_now(app, c.tar), std::nullopt);
    EXPECT_EQ(kept_container_image(c.tar), std::nullopt) << "nothing was read on the loop";
    const auto place_now = [&] {
      return place_kind_of(c.tar, [&](const fs::path& a) { return archive_read_only_now(app, a); });
    };
    if (fs::exists(c.tar)) {
      EXPECT_EQ(place_now(), PlaceClass::ReadOnlyArchive) << "read-only until known";
    }
    EXPECT_EQ(held.size(), 1u) << "one check at a time";

    run_held_check();
    EXPECT_TRUE(app.input().hint_dirty) << "the facts are worked out again";
    EXPECT_EQ(archive_read_only_now(app, c.tar), c.read_only);
    if (fs::exists(c.tar)) {
      EXPECT_EQ(place_now(), c.read_only ? PlaceClass::ReadOnlyArchive : PlaceClass::Archive);
    }
    EXPECT_TRUE(held.empty()) << "a known answer starts no job";
  }
}

// Archives whose kind decides are answered without any job.
TEST_F(ImageCheckJob, KindsThatDecideNeedNoCheck) {
  std::ofstream(dir / "a.zip") << "PK";
  std::ofstream(dir / "a.tar.gz") << "x";
  std::ofstream(dir / "mail.mbox") << "From x\n";
  EXPECT_EQ(archive_read_only_now(app, dir / "a.zip"), false);
  EXPECT_EQ(archive_read_only_now(app, dir / "a.tar.gz"), false);
  EXPECT_EQ(archive_read_only_now(app, dir / "mail.mbox"), true);
  EXPECT_TRUE(held.empty());
}

}  // namespace
}  // namespace quendral

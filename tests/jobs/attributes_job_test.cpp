/*
 * Runs the job that changes permissions and dates on real files in a scratch folder. A plan
 * request walks the marked paths and gives a list of changes without touching anything; an apply
 * request takes that plan, carries it out and gives back the lines to show and an undo entry.
 * Between the two steps the tests alter files, swap folders for links or raise the stop flag,
 * since apply must leave alone whatever is no longer as planned.
 */
#include "app/attributes/attributes_job.h"

#include "core/i18n/render.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "app/shell/undo_job.h"
#include "tests/support/scratch.h"
#include "tests/support/file_io.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

using testing::write_file;

// Uses lstat, so a link gives its own mode and not its target's. The mask keeps the setuid, setgid
// and sticky bits along with the nine permission bits.
std::uint32_t perm_of(const fs::path& p) {
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return st.st_mode & 07777;
}

// Runs the job on the calling thread, so its event is already waiting when attrs_job returns. The
// sender was moved into the job and is gone with it, which is why a second receive must find the
// channel closed: a job sends exactly one event.
AttrsEvent run(std::variant<AttrsPlanRequest, AttrsApplyRequest> what, StopFlag stop = {}) {
  auto [sender, receiver] = make_channel<AttrsEvent>();
  attrs_job(AttrsJob{std::move(what), std::move(sender), std::move(stop)});
  AttrsEvent event;
  EXPECT_EQ(receiver.try_recv(event), RecvStatus::Value);
  AttrsEvent extra;
  EXPECT_EQ(receiver.try_recv(extra), RecvStatus::Closed);
  return event;
}

// A failed plan is reported with its text first, since the std::get below would then throw and say
// nothing of the reason.
AttrsPlan plan_of(AttrsPlanRequest req) {
  AttrsEvent e = run(std::move(req));
  if (auto* f = std::get_if<attrs_event::Failed>(&e)) ADD_FAILURE() << render(f->error);
  return std::get<attrs_event::Plan>(e).plan;
}

attrs_event::Done apply(const AttrsPlan& plan) { return std::get<attrs_event::Done>(run(AttrsApplyRequest{plan})); }

class AttrsJobTest : public ::testing::Test {
 protected:
  // With umask 022 new folders get 0755 and new files 0644; the modes expected in the tests rest
  // on that.
  void SetUp() override { old_umask = ::umask(022); }
  void TearDown() override { ::umask(old_umask); }
  AttrsPlanRequest request(std::vector<fs::path> marked, std::string mode, bool recursive = false) {
    return AttrsPlanRequest{std::move(marked), std::move(mode), "", false, recursive, dir};
  }
  // Must stay above dir, which is initialised from it.
  ScratchDir scratch;
  fs::path dir = scratch.path();
  mode_t old_umask = 0;
};

TEST_F(AttrsJobTest, BadInputNeverStartsAWalk) {
  struct Case {
    std::string mode;
    std::string date;
    std::string text;
  };
  // One case each for nothing to do, a bad mode and a bad date; all must fail with a message
  // instead of giving a plan.
  const std::vector<Case> cases = {
      {"  ", "", "Type permissions, a date, or both."},
      {"u+q", "", "Not a permission chmod takes: u+q. Write 644, u+x,go-w or a+X."},
      {"", "no-such-file", "Not a date nor a file here: no-such-file. Write now, 2026-10-21 14:30, or a file's name."},
  };
  for (const Case& c : cases) {
    AttrsEvent e = run(AttrsPlanRequest{{dir}, c.mode, c.date, false, false, dir});
    ASSERT_TRUE(std::holds_alternative<attrs_event::Failed>(e)) << c.mode << c.date;
    EXPECT_EQ(render(std::get<attrs_event::Failed>(e).error), c.text);
  }
}

TEST_F(AttrsJobTest, PlanChangesNothingAndApplyChangesWhatWasPlanned) {
  fs::create_directories(dir / "top/sub");
  write_file(dir / "top/a", "a");
  write_file(dir / "top/sub/b", "b");
  ::chmod((dir / "top/sub/b").c_str(), 0755);
  AttrsPlan plan = plan_of(request({dir / "top"}, "a+X", true));
  // Folders already have every x bit; only the file without any stays.
  EXPECT_EQ(plan.total, 0u);

  // Taking r and x from group and others turns 0755 into 0700 and 0644 into 0600, so all four
  // entries change. A folder is listed before what is in it.
  plan = plan_of(request({dir / "top"}, "go-rx", true));
  EXPECT_EQ(plan.total, 4u);
  ASSERT_EQ(plan.items.size(), 4u);
  EXPECT_EQ(plan.items[0].path, dir / "top");
  EXPECT_EQ(plan.items[1].path, dir / "top/a");
  EXPECT_EQ(plan.items[2].path, dir / "top/sub");
  EXPECT_EQ(plan.items[3].path, dir / "top/sub/b");
  // Still the old mode: planning has not written anything.
  EXPECT_EQ(perm_of(dir / "top/sub/b"), 0755u);

  attrs_event::Done done = apply(plan);
  EXPECT_TRUE(done.lines.empty());
  EXPECT_EQ(done.changed, 4u);
  EXPECT_EQ(perm_of(dir / "top"), 0700u);
  EXPECT_EQ(perm_of(dir / "top/a"), 0600u);
  EXPECT_EQ(perm_of(dir / "top/sub/b"), 0700u);
  ASSERT_EQ(done.entry.items.size(), 4u);
  EXPECT_EQ(done.entry.kind, UndoKind::Attrs);

  // Taking it back restores each mode and leaves the times alone.
  auto [sender, receiver] = make_channel<FileOpEvent>();
  // The entry is moved out of done, so its checks have to come before this.
  undo_job(std::move(done.entry), std::move(sender));
  FileOpEvent event;
  UndoDone undone;
  while (receiver.try_recv(event) == RecvStatus::Value)
    if (auto* d = std::get_if<UndoDone>(&event)) undone = *d;
  EXPECT_TRUE(undone.left.empty());
  EXPECT_EQ(perm_of(dir / "top"), 0755u);
  EXPECT_EQ(perm_of(dir / "top/a"), 0644u);
  EXPECT_EQ(perm_of(dir / "top/sub/b"), 0755u);
}

TEST_F(AttrsJobTest, FileChangedBetweenPlanAndApplyIsLeftAndCounted) {
  write_file(dir / "f1", "1");
  write_file(dir / "f2", "2");
  AttrsPlan plan = plan_of(request({dir / "f1", dir / "f2"}, "600"));
  // The plan already holds f2 as it was; the chmod below then makes that record out of date.
  ASSERT_EQ(plan.total, 2u);
  ::chmod((dir / "f2").c_str(), 0640);  // another program touches it

  attrs_event::Done done = apply(plan);
  EXPECT_EQ(done.changed, 1u);
  EXPECT_EQ(perm_of(dir / "f1"), 0600u);
  // Neither the planned 0600 nor the old 0644: the other program's change wins.
  EXPECT_EQ(perm_of(dir / "f2"), 0640u);
  ASSERT_EQ(done.lines.size(), 1u);
  EXPECT_EQ(render(done.lines[0]), "Changed since the plan, left as they are: 1");
}

TEST_F(AttrsJobTest, LinksAreRefusedAndNeverFollowed) {
  fs::create_directories(dir / "top/sub");
  fs::create_directories(dir / "outside");
  write_file(dir / "top/sub/in", "x");
  write_file(dir / "outside/in", "y");
  fs::create_directory_symlink(dir / "outside", dir / "top/link");
  AttrsPlan plan = plan_of(request({dir / "top"}, "700", true));
  EXPECT_EQ(plan.total, 3u);  // top, sub, sub/in, not through the link
  // The link is named in left_out so that the user learns why it was passed over.
  ASSERT_EQ(plan.left_out.size(), 1u);
  EXPECT_EQ(render(plan.left_out[0]), (dir / "top/link").string() + ": A link: left as it is, and not followed.");

  // The planned folder is swapped for a link to a folder of the same shape;
  // that also moves the change time of the folder holding it.
  fs::rename(dir / "top/sub", dir / "top/sub-old");
  fs::create_directory_symlink(dir / "outside", dir / "top/sub");
  // All three planned entries are now out of date: top has a new change time, top/sub is a link,
  // and top/sub/in would be reached only through that link, in a folder that was never planned.
  attrs_event::Done done = apply(plan);
  EXPECT_EQ(perm_of(dir / "outside"), 0755u);
  EXPECT_EQ(perm_of(dir / "outside/in"), 0644u);
  EXPECT_EQ(perm_of(dir / "top"), 0755u);
  // The file that was planned keeps its mode too, as it has moved away from its planned path.
  EXPECT_EQ(perm_of(dir / "top/sub-old/in"), 0644u);
  EXPECT_EQ(done.changed, 0u);
  ASSERT_EQ(done.lines.size(), 1u);
  EXPECT_EQ(render(done.lines[0]), "Changed since the plan, left as they are: 3");

  // A link marked directly is refused as well, not only one met during a walk.
  AttrsPlan marked_link = plan_of(request({dir / "top/link"}, "700"));
  EXPECT_EQ(marked_link.total, 0u);
  EXPECT_EQ(marked_link.left_out.size(), 1u);
}

TEST_F(AttrsJobTest, DateSetsModificationTimeAndAccessTimeOnlyWhenAsked) {
  write_file(dir / "f", "x");
  struct stat before {};
  ::lstat((dir / "f").c_str(), &before);
  // Both passes use the same file. In the second the modification time is already right, so the
  // plan still counts one change only because the access time differs.
  for (bool access_too : {false, true}) {
    AttrsPlan plan = plan_of(AttrsPlanRequest{{dir / "f"}, "", "2001-02-03 04:05:06", access_too, false, dir});
    ASSERT_TRUE(plan.date);
    ASSERT_EQ(plan.total, 1u) << access_too;
    apply(plan);
    struct stat st {};
    ::lstat((dir / "f").c_str(), &st);
    // Compared with the date the plan worked out, so the test need not know the time zone in which
    // the text was read.
    EXPECT_EQ(st.st_mtim.tv_sec, plan.date->sec);
    EXPECT_EQ(st.st_atim.tv_sec == plan.date->sec, access_too);
  }
}

TEST_F(AttrsJobTest, StoppedPlanIsMarkedStoppedEarly) {
  write_file(dir / "f", "x");
  StopFlag stop;
  // Raised before the job starts, so even a walk over a single file is cut short. The answer is
  // still a plan, empty and marked, and not a failure.
  stop.request();
  AttrsEvent e = run(request({dir / "f"}, "600"), stop);
  const AttrsPlan& plan = std::get<attrs_event::Plan>(e).plan;
  EXPECT_TRUE(plan.stopped_early);
  EXPECT_EQ(plan.total, 0u);
  EXPECT_LT(0u, plan.number);
}

}  // namespace
}  // namespace quendral

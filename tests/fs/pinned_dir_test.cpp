/*
 * Tests file changes made through an open folder handle, so that a path swapped in the meantime
 * cannot lead them elsewhere. pin_parent_dir gives the handle and the last name,
 * stat_in_pinned_dir records the identity of an entry, and later calls take that identity and
 * refuse when the entry is no longer the one seen. New contents pass through a temporary file in
 * the same folder, which is why many tests end by listing it. Some cases hand files to other users
 * or groups and need the right to do so.
 */
#include "core/fs/pinned_dir.h"
#include "core/platform/file_extras.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include "core/i18n/render.h"
#include <linux/fs.h>
#include <sys/acl.h>
#include <sys/ioctl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "tests/support/scratch.h"
#include "tests/support/file_io.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::mode_of;
using testing::ScratchDir;
using testing::names_in;
using testing::read_file;
using testing::write_file;

// Builds a std::string so that EXPECT_EQ compares text; two char pointers would be compared by
// address.
std::string refusal_key_of(const Error& e) { return std::string(refusal_key(e)); }

// A scratch folder pinned, with helpers to look entries up the way a plan
// would before it changes them.
class PinnedFixture : public ::testing::Test {
 protected:
  // Pins d by asking for the parent of d/x; x itself is never made. A failed ASSERT in SetUp keeps
  // the test body from running, so tests can use dir_ without a null check.
  void SetUp() override {
    fs::create_directory(scratch_ / "d");
    auto start = pin_parent_dir(scratch_ / "d" / "x");
    ASSERT_TRUE(start.ok()) << start.error().debug_text();
    dir_ = std::make_unique<PinnedDir>(start->dir);
  }
  fs::path at(const std::string& name) const { return scratch_ / "d" / name; }
  // Looks at the entry anew on each call, so a test decides by the moment of the call which state
  // it holds. A failed look is recorded with EXPECT and gives empty facts, as ASSERT cannot be
  // used in a function that returns a value.
  EntryFacts facts(const std::string& name) const {
    auto f = stat_in_pinned_dir(dir_->fd(), name);
    EXPECT_TRUE(f.ok()) << name;
    return f.ok() ? *f : EntryFacts{};
  }

  // Declared before dir_ so that it is destroyed after it: the folder handle goes first, then the
  // folder.
  ScratchDir scratch_;
  std::unique_ptr<PinnedDir> dir_;
};

TEST(CheckSingleComponent, TakesOnlyPlainNames) {
  EXPECT_TRUE(check_single_component("a.txt").ok());
  EXPECT_TRUE(check_single_component("...").ok());
  // The last name is given its length, 3, because a view made from the bare literal would end at
  // the zero byte and pass as a plain "a".
  for (std::string_view bad : {std::string_view(""), std::string_view("."), std::string_view(".."),
                               std::string_view("a/b"), std::string_view("a\0b", 3)}) {
    auto st = check_single_component(bad);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(refusal_key_of(st.error()), "pinned.bad_name");
  }
}

TEST(PinParentDir, PinsTheParentAndRefusesPathsWithoutAName) {
  ScratchDir scratch;
  fs::create_directory(scratch / "real");
  auto start = pin_parent_dir(scratch / "real" / "item");
  ASSERT_TRUE(start.ok());
  struct stat st {};
  // Device and inode together tell which folder the handle is on: real itself, though item does
  // not exist in it.
  ASSERT_EQ(::stat((scratch / "real").c_str(), &st), 0);
  EXPECT_EQ(start->name, "item");
  EXPECT_EQ(start->dir.dev(), st.st_dev);
  EXPECT_EQ(start->dir.ino(), st.st_ino);

  // A bare name has the current folder as its parent.
  auto relative = pin_parent_dir("item");
  ASSERT_TRUE(relative.ok());
  ASSERT_EQ(::stat(".", &st), 0);
  EXPECT_EQ(relative->name, "item");
  EXPECT_EQ(relative->dir.ino(), st.st_ino);

  // The final slash is dropped, so the name is real and not empty.
  auto trailing = pin_parent_dir((scratch / "real").string() + "/");
  ASSERT_TRUE(trailing.ok());
  EXPECT_EQ(trailing->name, "real");

  for (const char* bad : {"", "/", "a/..", "a/.", "//"}) {
    auto r = pin_parent_dir(bad);
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(refusal_key_of(r.error()), "pinned.bad_name") << bad;
  }

  // The parent itself must not be a link; links further up resolve.
  fs::create_directory_symlink("real", scratch / "alias");
  auto through = pin_parent_dir(scratch / "alias" / "item");
  ASSERT_FALSE(through.ok());
  EXPECT_EQ(refusal_key_of(through.error()), "pinned.link");
  fs::create_directory(scratch / "real" / "inner");
  EXPECT_TRUE(pin_parent_dir(scratch / "alias" / "inner" / "item").ok());
}

TEST_F(PinnedFixture, ListsSortedByBytesAndRefusesAFolderSwappedForALink) {
  fs::create_directory(at("sub"));
  // Made out of order. By bytes, B (0x42) comes before a (0x61), and the two-byte name, starting
  // with 0xC3, comes last; sorting by locale could give another order.
  for (const char* n : {"b", "a", "ab", "B", "\xc3\xa9"}) write_file(at("sub") / n, "");
  ChildEntry sub{at("sub"), *dir_, "sub"};
  // Taken once and used for all four listings below, so each swap is held against the folder first
  // seen.
  EntryFacts looked = facts("sub");

  auto list = read_pinned_dir_entries(sub, looked.id.dev, looked.id.ino);
  ASSERT_TRUE(list.ok()) << list.error().debug_text();
  std::vector<std::string> names;
  for (const auto& e : *list) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"B", "a", "ab", "b", "\xc3\xa9"}));
  EXPECT_EQ((*list)[1].path, at("sub") / "a");
  // Entries hold the listed folder's handle, usable after the listing.
  EXPECT_TRUE(stat_in_pinned_dir((*list)[0].dir.fd(), "B").ok());

  // Between the look and the listing someone puts a link where the folder was.
  fs::rename(at("sub"), at("moved"));
  // The link leads to the very folder that was looked at, so device and inode would match if it
  // were followed. Only noticing the link itself can refuse it.
  fs::create_directory_symlink("moved", at("sub"));
  auto swapped = read_pinned_dir_entries(sub, looked.id.dev, looked.id.ino);
  ASSERT_FALSE(swapped.ok());
  EXPECT_EQ(refusal_key_of(swapped.error()), "pinned.link");
  EXPECT_EQ(render(swapped.error()), "A link: left as it is, and not followed.");

  // Another folder of the same name: not the folder that was looked at.
  fs::remove(at("sub"));
  // The first folder still exists as moved, so its inode number cannot be given to this new one.
  fs::create_directory(at("sub"));
  auto other = read_pinned_dir_entries(sub, looked.id.dev, looked.id.ino);
  ASSERT_FALSE(other.ok());
  EXPECT_EQ(refusal_key_of(other.error()), "pinned.changed");

  // A file where the folder was: the system's own error.
  fs::remove(at("sub"));
  write_file(at("sub"), "");
  auto file = read_pinned_dir_entries(sub, looked.id.dev, looked.id.ino);
  ASSERT_FALSE(file.ok());
  EXPECT_EQ(file.error().os_code(), ENOTDIR);
}

TEST_F(PinnedFixture, OpeningChecksKindAndIdentity) {
  write_file(at("f"), "data");
  fs::create_directory(at("sub"));
  fs::create_symlink("f", at("link"));
  // A plain open of a fifo for reading waits until a writer comes, so the fifo calls below would
  // hang if they opened it that way.
  ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);

  auto f = open_in_pinned_dir(*dir_, "f", facts("f").id);
  ASSERT_TRUE(f.ok()) << f.error().debug_text();
  EXPECT_EQ(f->facts.kind, EntryKind::File);
  EXPECT_EQ(f->facts.size, 4u);
  auto sub = open_in_pinned_dir(*dir_, "sub", facts("sub").id);
  ASSERT_TRUE(sub.ok());
  EXPECT_EQ(sub->facts.kind, EntryKind::Folder);

  EXPECT_EQ(refusal_key_of(open_in_pinned_dir(*dir_, "link", facts("link").id).error()), "pinned.link");
  EXPECT_EQ(refusal_key_of(open_in_pinned_dir(*dir_, "fifo", facts("fifo").id).error()), "pinned.special");
  // An empty identity will do, as there is no entry to compare it with.
  EXPECT_EQ(open_in_pinned_dir(*dir_, "gone", {}).error().os_code(), ENOENT);

  // Same device and inode, but someone changed the permissions since.
  EntryIdentity planned = facts("f").id;
  // A chmod keeps device and inode but moves the change time. File times advance in steps of some
  // milliseconds, so without the 20 ms pause the chmod could get the same time as the write before
  // it.
  timespec pause{0, 20'000'000};
  ::nanosleep(&pause, nullptr);
  ASSERT_EQ(::chmod(at("f").c_str(), 0600), 0);
  EXPECT_EQ(refusal_key_of(open_in_pinned_dir(*dir_, "f", planned).error()), "pinned.changed");

  // Reading wants a regular file: a folder is not the file planned.
  EXPECT_TRUE(open_entry_checked(dir_->fd(), "f", facts("f").id).ok());
  EXPECT_EQ(refusal_key_of(open_entry_checked(dir_->fd(), "sub", facts("sub").id).error()), "pinned.changed");
  EXPECT_EQ(refusal_key_of(open_entry_checked(dir_->fd(), "link", facts("link").id).error()), "pinned.link");
  EXPECT_EQ(refusal_key_of(open_entry_checked(dir_->fd(), "fifo", facts("fifo").id).error()), "pinned.special");
}

TEST_F(PinnedFixture, ApplyAttrsChangesOnlyWhatDiffers) {
  write_file(at("f"), "x");
  // Set outright, because the mode of a fresh file depends on the umask.
  ASSERT_EQ(::chmod(at("f").c_str(), 0644), 0);
  EntryFacts before = facts("f");
  EntryTimes current{before.atime, before.mtime};

  // Wanted equal to current: nothing is touched, so the identity stays.
  auto same = apply_attrs_to_entry(*dir_, "f", before.id, current, current, 0644);
  ASSERT_TRUE(same.ok()) << same.error().debug_text();
  EXPECT_EQ(*same, before.id);

  // Only the modification time differs. Passing the access time on as it was read is how a caller
  // leaves it alone.
  EntryTimes wanted{before.atime, EntryTime{1'500'000'000, 42}};
  auto changed = apply_attrs_to_entry(*dir_, "f", before.id, current, wanted, 0600);
  ASSERT_TRUE(changed.ok()) << changed.error().debug_text();
  EntryFacts after = facts("f");
  // Changing attributes changes the identity too, so the call returns the new one. A caller must
  // go on with that, since before.id is refused just below.
  EXPECT_EQ(*changed, after.id);
  EXPECT_EQ(after.perm, 0600u);
  EXPECT_EQ(after.mtime, (EntryTime{1'500'000'000, 42}));
  EXPECT_EQ(after.atime, before.atime);  // left out of the call

  // The old identity no longer matches.
  EXPECT_EQ(refusal_key_of(apply_attrs_to_entry(*dir_, "f", before.id, current, wanted, 0644).error()), "pinned.changed");

  // A second name would change too: refused. A folder's links are no reason.
  fs::create_hard_link(at("f"), at("g"));
  // Looked at again because making the link changed the inode; with an older identity the refusal
  // could be pinned.changed instead of the one tested here.
  EntryFacts linked = facts("f");
  auto hard = apply_attrs_to_entry(*dir_, "f", linked.id, {linked.atime, linked.mtime}, wanted, 0644);
  ASSERT_FALSE(hard.ok());
  EXPECT_EQ(refusal_key_of(hard.error()), "pinned.hard_link");
  EXPECT_EQ(mode_of(at("f")), 0600u);

  fs::create_directories(at("sub") / "inner");
  EntryFacts sub = facts("sub");
  // On ext4, for example, sub counts its own name, its dot entry and the .. of inner, which makes
  // 3. The check makes sure the case really has more than one link.
  ASSERT_GT(sub.nlink, 1u);
  auto folder = apply_attrs_to_entry(*dir_, "sub", sub.id, {sub.atime, sub.mtime}, {sub.atime, sub.mtime}, 0700);
  ASSERT_TRUE(folder.ok()) << folder.error().debug_text();
  EXPECT_EQ(mode_of(at("sub")), 0700u);
}

TEST_F(PinnedFixture, ReplacingContentsKeepsBitsAndGroupAndLeavesNoTemporary) {
  write_file(at("f"), "old");
  // A group that a fresh file would hardly get by itself, so finding it on the replacement shows
  // that it was carried over.
  ASSERT_EQ(::chown(at("f").c_str(), ::geteuid(), 4321), 0);
  // Includes the sticky bit, to show that more than the nine ordinary bits are kept.
  ASSERT_EQ(::chmod(at("f").c_str(), 01644), 0);
  EntryFacts before = facts("f");

  auto id = write_temp_copy_in_pinned_dir(*dir_, "f", before.id, "new contents");
  ASSERT_TRUE(id.ok()) << id.error().debug_text();
  EntryFacts after = facts("f");
  EXPECT_EQ(*id, after.id);
  // Another inode number means that a new file took over the name, and that the old one was not
  // written into.
  EXPECT_NE(after.id.ino, before.id.ino);
  EXPECT_EQ(read_file(at("f")), "new contents");
  EXPECT_EQ(after.perm, 01644u);
  EXPECT_EQ(after.gid, 4321u);
  // at("") is the pinned folder itself; a temporary file left behind would show up here.
  EXPECT_EQ(names_in(at("")), std::vector<std::string>{"f"});
}

TEST_F(PinnedFixture, ReplacingRefusesRiskyTargetsAndLeavesThemAlone) {
  struct Case {
    const char* name;
    const char* key;
    std::function<void(const fs::path&)> prepare;
  };
  // Each prepare turns a plain file into one that a replacement would spoil: a new file could lose
  // the special bits, part from its second name or change its owner.
  const Case cases[] = {
      {"setuid", "pinned.setid", [](const fs::path& p) { ::chmod(p.c_str(), 04755); }},
      {"setgid", "pinned.setid", [](const fs::path& p) { ::chmod(p.c_str(), 02644); }},
      {"linked", "pinned.hard_link", [](const fs::path& p) { fs::create_hard_link(p, p.string() + "-2"); }},
      {"theirs", "pinned.not_yours", [](const fs::path& p) { ::chown(p.c_str(), ::geteuid() + 1000, -1); }},
  };
  for (const Case& c : cases) {
    write_file(at(c.name), "keep");
    c.prepare(at(c.name));
    // Taken after prepare, so the identity is current and the refusal comes from the risk and not
    // from an outdated look.
    EntryFacts f = facts(c.name);
    auto r = write_temp_copy_in_pinned_dir(*dir_, c.name, f.id, "lost");
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(refusal_key_of(r.error()), c.key) << c.name;
    EXPECT_EQ(read_file(at(c.name)), "keep") << c.name;
    // An equal identity shows that not even the attributes were touched.
    EXPECT_EQ(facts(c.name).id, f.id) << c.name;
  }

  // A link planted where the file was is never written through.
  write_file(at("outside"), "outside");
  fs::create_symlink("outside", at("planted"));
  auto r = write_temp_copy_in_pinned_dir(*dir_, "planted", facts("planted").id, "lost");
  EXPECT_EQ(refusal_key_of(r.error()), "pinned.link");
  EXPECT_EQ(read_file(at("outside")), "outside");

  // linked-2 comes from the hard link case. Nothing else was added, so none of the five refusals
  // left a temporary file.
  std::vector<std::string> expected{"linked", "linked-2", "outside", "planted", "setgid", "setuid", "theirs"};
  EXPECT_EQ(names_in(at("")), expected);
}

TEST_F(PinnedFixture, ReplacingHandsOnNodumpButRefusesImmutableAndInheritedAcls) {
  write_file(at("nodump"), "a");
  {
    PinnedFd fd(::open(at("nodump").c_str(), O_RDONLY));
    int flags = 0;
    // Not every filesystem keeps inode flags. Skipping leaves the whole test, so the immutable and
    // ACL parts below are skipped with it.
    if (::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) != 0) GTEST_SKIP() << "no inode flags here";
    // Adds to the flags just read, because the set call writes the whole word and would otherwise
    // clear the ones already there.
    flags |= FS_NODUMP_FL;
    ASSERT_EQ(::ioctl(fd.get(), FS_IOC_SETFLAGS, &flags), 0);
  }
  auto kept = write_temp_copy_in_pinned_dir(*dir_, "nodump", facts("nodump").id, "b");
  ASSERT_TRUE(kept.ok()) << kept.error().debug_text();
  // The facts report nodump as 0x1, which is not the kernel's own FS_NODUMP_FL value, 0x40.
  EXPECT_EQ(facts("nodump").flags & 0x1, 0x1u);
  EXPECT_EQ(read_file(at("nodump")), "b");

  write_file(at("frozen"), "a");
  // Opened before the flag is set and kept open, so the same descriptor can take the flag off
  // again.
  PinnedFd frozen(::open(at("frozen").c_str(), O_RDONLY));
  int flags = 0;
  ASSERT_EQ(::ioctl(frozen.get(), FS_IOC_GETFLAGS, &flags), 0);
  int frozen_flags = flags | FS_IMMUTABLE_FL;
  // Setting the immutable flag needs a privilege; where it is denied, this part is passed over and
  // the test goes on.
  if (::ioctl(frozen.get(), FS_IOC_SETFLAGS, &frozen_flags) == 0) {
    auto r = write_temp_copy_in_pinned_dir(*dir_, "frozen", facts("frozen").id, "b");
    ::ioctl(frozen.get(), FS_IOC_SETFLAGS, &flags);
    // Checked only after the flags are put back, since an ASSERT that left earlier would leave a
    // file that cannot be deleted.
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(refusal_key_of(r.error()), "pinned.extra");
  }

  // New files in this folder would get a named user's entry from the
  // folder's default ACL: the replacement is refused, its temporary gone.
  fs::create_directory(at("shared"));
  // An ACL that names a user must also have a mask entry, the m part, to be valid.
  acl_t def = ::acl_from_text("u::rwx,g::r-x,o::r-x,u:4321:rw-,m::rwx");
  ASSERT_NE(def, nullptr);
  int set = ::acl_set_file(at("shared").c_str(), ACL_TYPE_DEFAULT, def);
  ::acl_free(def);
  // Looked at only after the ACL was freed, so the skip does not leak it.
  if (set != 0) GTEST_SKIP() << "no ACLs here";
  write_file(at("shared") / "f", "a");
  // shared gets a pin of its own, because dir_ stands for d and takes a single name, not shared/f.
  auto start = pin_parent_dir(at("shared") / "f");
  ASSERT_TRUE(start.ok());
  auto f = stat_in_pinned_dir(start->dir.fd(), "f");
  ASSERT_TRUE(f.ok());
  auto r = write_temp_copy_in_pinned_dir(start->dir, "f", f->id, "b");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(refusal_key_of(r.error()), "pinned.extra");
  EXPECT_EQ(read_file(at("shared") / "f"), "a");
  EXPECT_EQ(names_in(at("shared")), std::vector<std::string>{"f"});
}

TEST(HasAclOrExtattrs, PlainFilesHaveNeither) {
  ScratchDir scratch;
  write_file(scratch / "plain", "");
  write_file(scratch / "tagged", "");
  write_file(scratch / "acl", "");
  PinnedFd plain(::open((scratch / "plain").c_str(), O_RDONLY));
  PinnedFd tagged(::open((scratch / "tagged").c_str(), O_RDONLY));
  PinnedFd with_acl(::open((scratch / "acl").c_str(), O_RDONLY));
  EXPECT_FALSE(has_acl_or_extattrs(plain.get()));
  // Not every filesystem takes user attributes or ACLs, so the two positive checks run only where
  // setting them worked. The plain file is checked in any case.
  if (::fsetxattr(tagged.get(), "user.note", "x", 1, 0) == 0) {
    EXPECT_TRUE(has_acl_or_extattrs(tagged.get()));
  }
  acl_t acl = ::acl_from_text("u::rw-,g::r--,o::r--,u:4321:r--,m::r--");
  if (::acl_set_fd(with_acl.get(), acl) == 0) {
    EXPECT_TRUE(has_acl_or_extattrs(with_acl.get()));
  }
  ::acl_free(acl);
}

TEST_F(PinnedFixture, NewFileCopiesBytesTimesAndSafeBits) {
  // The 17 bytes past 3 MiB make the last piece of a copy in blocks a short one.
  std::string bytes(3 * 1024 * 1024 + 17, '\0');
  // i * 7 alone would repeat every 256 bytes and make all 4096-byte pages alike. Adding i / 4096
  // makes neighbouring pages differ, so two of them swapped would be noticed: byte 0 is 0 and byte
  // 4096 is 1.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 4096);
  write_file(scratch_ / "source", bytes);
  ASSERT_EQ(::chmod((scratch_ / "source").c_str(), 04755), 0);
  // The access time comes first and the modification time second, as utimensat expects.
  timespec times[2] = {{1'400'000'000, 5}, {1'300'000'000, 6}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (scratch_ / "source").c_str(), times, 0), 0);
  PinnedFd src(::open((scratch_ / "source").c_str(), O_RDONLY));
  // Taken before the copy reads the source, as reading may move the access time; the copy is
  // expected to get the time recorded here.
  auto src_facts = stat_pinned_fd(src.get());
  ASSERT_TRUE(src_facts.ok());

  auto made = write_via_temp_in_pinned_dir(dir_->fd(), "copy", src.get(), *src_facts, StopFlag());
  ASSERT_TRUE(made.ok()) << made.error().debug_text();
  EXPECT_EQ(read_file(at("copy")), bytes);
  EXPECT_EQ(made->perm, 0755u);  // never setuid or setgid
  EXPECT_EQ(made->mtime, (EntryTime{1'300'000'000, 6}));
  EXPECT_EQ(made->atime, (EntryTime{1'400'000'000, 5}));
  // One link, so the temporary name does not live on as a second name of the file.
  EXPECT_EQ(made->nlink, 1u);
  EXPECT_EQ(names_in(at("")), std::vector<std::string>{"copy"});
}

TEST_F(PinnedFixture, NewFileNeverReplacesNorFollowsWhatIsThere) {
  write_file(scratch_ / "source", "payload");
  PinnedFd src(::open((scratch_ / "source").c_str(), O_RDONLY));
  auto src_facts = stat_pinned_fd(src.get());
  ASSERT_TRUE(src_facts.ok());

  write_file(scratch_ / "victim", "victim");
  fs::create_symlink(scratch_ / "victim", at("planted"));
  write_file(at("existing"), "mine");
  // Both rounds share one source descriptor, which is wound back first so that each would start at
  // byte 0.
  for (const char* name : {"planted", "existing"}) {
    ::lseek(src.get(), 0, SEEK_SET);
    auto r = write_via_temp_in_pinned_dir(dir_->fd(), name, src.get(), *src_facts, StopFlag());
    ASSERT_FALSE(r.ok()) << name;
    // A link holds the name just as a file does, so the answer is sync.taken here and not
    // pinned.link.
    EXPECT_EQ(refusal_key_of(r.error()), "sync.taken") << name;
  }
  EXPECT_EQ(read_file(scratch_ / "victim"), "victim");
  EXPECT_EQ(read_file(at("existing")), "mine");
  EXPECT_TRUE(fs::is_symlink(at("planted")));
  EXPECT_EQ(names_in(at("")), (std::vector<std::string>{"existing", "planted"}));

  // The name has to be a single component; with .. in it the new file would land outside the
  // pinned folder.
  EXPECT_EQ(refusal_key_of(write_via_temp_in_pinned_dir(dir_->fd(), "../x", src.get(), *src_facts, StopFlag()).error()),
            "pinned.bad_name");
}

TEST_F(PinnedFixture, NewFileStopsOnAChangedSourceOrAStop) {
  write_file(scratch_ / "source", std::string(2 * 1024 * 1024, 'a'));
  // Opened for writing too, because the test later cuts the source short through this descriptor.
  PinnedFd src(::open((scratch_ / "source").c_str(), O_RDWR));
  auto planned = stat_pinned_fd(src.get());
  ASSERT_TRUE(planned.ok());

  StopFlag stop;
  stop.request();
  auto stopped = write_via_temp_in_pinned_dir(dir_->fd(), "copy", src.get(), *planned, stop);
  ASSERT_FALSE(stopped.ok());
  EXPECT_TRUE(stopped.error().is_stopped());

  // The source shrinks after the plan: the copy ends early and is refused.
  ASSERT_EQ(::ftruncate(src.get(), 1000), 0);
  ::lseek(src.get(), 0, SEEK_SET);
  // planned still says 2,097,152 bytes, while only 1000 are there to read.
  auto shrunk = write_via_temp_in_pinned_dir(dir_->fd(), "copy", src.get(), *planned, StopFlag());
  ASSERT_FALSE(shrunk.ok());
  EXPECT_EQ(refusal_key_of(shrunk.error()), "pinned.changed");
  // Neither attempt may leave the target or a temporary file.
  EXPECT_TRUE(names_in(at("")).empty());
}

TEST(CopyOwnerAndMode, AGroupThatCannotBeGivenLosesItsBits) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs to act as another user";
  ScratchDir scratch;
  fs::create_directory(scratch / "open");
  // 0711 lets the other user pass through the scratch folder, and 0777 on open lets it create a
  // file there.
  ASSERT_EQ(::chmod(scratch.path().c_str(), 0711), 0);
  ASSERT_EQ(::chmod((scratch / "open").c_str(), 0777), 0);

  // A user in no group but its own makes a file and asks for group 0.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // A child process is needed because root rights given up this way do not come back. It reports
  // by exit code, as a test failure recorded in the child would not reach the parent. ::_exit runs
  // no destructors or exit handlers, so the child leaves the scratch folder to the parent.
  if (child == 0) {
    // The groups go first: after setuid the process no longer has the right to change them.
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(10);
    PinnedFd fd(::open((scratch / "open" / "f").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600));
    if (fd.get() < 0) ::_exit(11);
    // Not being able to give group 0 is no error; the call succeeds and cuts down the mode
    // instead.
    if (!copy_owner_and_mode(fd.get(), 04775, 0).ok()) ::_exit(12);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  // From 04775 the setuid bit goes, and so do the group's 070, because the file still belongs to
  // the child's group, which those bits were not meant for. That leaves 0705.
  EXPECT_EQ(mode_of(scratch / "open" / "f"), 0705u);

  // Where the group can be given, the group keeps its bits; never setuid.
  fs::path own = scratch / "own";
  std::ofstream(own) << "";
  PinnedFd fd(::open(own.c_str(), O_RDONLY));
  ASSERT_TRUE(copy_owner_and_mode(fd.get(), 06775, 4321).ok());
  // 06775 loses both special bits and keeps the rest.
  EXPECT_EQ(mode_of(own), 0775u);
  struct stat st {};
  ASSERT_EQ(::stat(own.c_str(), &st), 0);
  EXPECT_EQ(st.st_gid, 4321u);
}

TEST(FilesHaveSameBytes, ComparesWholeContents) {
  ScratchDir scratch;
  // Two folders, because the comparison takes one name for both sides.
  fs::create_directory(scratch / "a");
  fs::create_directory(scratch / "b");
  auto a = pin_parent_dir(scratch / "a" / "x");
  auto b = pin_parent_dir(scratch / "b" / "x");
  ASSERT_TRUE(a.ok() && b.ok());
  // Five bytes more than 1 MiB. The long unequal pairs differ only in their last byte, so
  // comparing the beginning is not enough.
  std::string big(1024 * 1024 + 5, 'q');
  struct Case {
    std::string in_a, in_b;
    bool same;
  } cases[] = {
      {"", "", true},
      {big, big, true},
      {big, big.substr(0, big.size() - 1), false},  // common beginning, shorter
      {big, big.substr(0, big.size() - 1) + "r", false},
      {"abc", "abd", false},
  };
  for (const auto& c : cases) {
    write_file(scratch / "a" / "f", c.in_a);
    write_file(scratch / "b" / "f", c.in_b);
    // Looked up again in each round, since writing the file changed its identity.
    auto ida = stat_in_pinned_dir(a->dir.fd(), "f");
    auto idb = stat_in_pinned_dir(b->dir.fd(), "f");
    auto r = files_have_same_bytes(a->dir.fd(), b->dir.fd(), "f", ida->id, idb->id, StopFlag());
    ASSERT_TRUE(r.ok()) << r.error().debug_text();
    EXPECT_EQ(*r, c.same) << c.in_a.size() << " vs " << c.in_b.size();
  }
  // Two empty files count as equal in the first case above, so the false below can come only from
  // the stop.
  write_file(scratch / "b" / "f", "");
  write_file(scratch / "a" / "f", "");
  auto ida = stat_in_pinned_dir(a->dir.fd(), "f");
  auto idb = stat_in_pinned_dir(b->dir.fd(), "f");
  StopFlag stop;
  stop.request();
  auto stopped = files_have_same_bytes(a->dir.fd(), b->dir.fd(), "f", ida->id, idb->id, stop);
  ASSERT_TRUE(stopped.ok());
  // A stop is reported as plain false and not as an error, so a caller has to look at its flag
  // before it takes false to mean that the contents differ.
  EXPECT_FALSE(*stopped);
}

// The parts of a temporary name after "." + name + ".quendral-", split at
// "-" and with ".tmp" cut off; empty when the name has another form.
std::vector<std::string> temp_name_fields(const std::string& temp, const std::string& name) {
  std::string head = "." + name + ".quendral-";
  // The length is checked before the ending is cut off: head and .tmp must both fit without
  // overlapping, or the subtraction for rest would wrap around.
  if (temp.rfind(head, 0) != 0 || temp.size() < head.size() + 4 || temp.substr(temp.size() - 4) != ".tmp") return {};
  std::string rest = temp.substr(head.size(), temp.size() - head.size() - 4);
  std::vector<std::string> fields;
  std::size_t at = 0;
  // "12-345-6" gives 12, 345 and 6. A dash at the end gives an empty last field, which is refused
  // below.
  while (true) {
    std::size_t dash = rest.find('-', at);
    fields.push_back(rest.substr(at, dash == std::string::npos ? std::string::npos : dash - at));
    if (dash == std::string::npos) break;
    at = dash + 1;
  }
  // Fields hold digits only, so the test can pass them to std::stoull, which throws when there is
  // no number to read.
  for (const auto& f : fields)
    if (f.empty() || f.find_first_not_of("0123456789") != std::string::npos) return {};
  return fields;
}

TEST(TempNames, NamedAfterTheTargetAndNeverRepeated) {
  auto replace = temp_name_fields(replace_temp_name("notes.txt"), "notes.txt");
  // A name for replacing has two fields, the process id and a number below a billion; a name for a
  // new file has three.
  ASSERT_EQ(replace.size(), 2u) << replace_temp_name("notes.txt");
  EXPECT_EQ(replace[0], std::to_string(::getpid()));
  EXPECT_LT(std::stoull(replace[1]), 1'000'000'000u);

  auto first = temp_name_fields(new_file_temp_name("notes.txt"), "notes.txt");
  auto second = temp_name_fields(new_file_temp_name("notes.txt"), "notes.txt");
  ASSERT_EQ(first.size(), 3u);
  ASSERT_EQ(second.size(), 3u);
  // The last field goes up by one with each name, which keeps two names apart even when their
  // other fields agree. The check relies on nobody else asking for a name between the two calls.
  EXPECT_EQ(std::stoull(second[2]), std::stoull(first[2]) + 1);

  // Forty characters of the name, counted as characters, bad bytes shown
  // as the replacement character.
  std::string long_name = std::string(39, 'a') + "\xc3\xa9" + "tail";
  // 39 letters and the two-byte character are forty characters but 41 bytes. With a dot on either
  // side that makes 43 bytes, and "tail" is cut off.
  EXPECT_EQ(replace_temp_name(long_name).substr(0, 43), "." + std::string(39, 'a') + "\xc3\xa9" + ".");
  // The literal is split because b is a hex digit and would otherwise be read as part of the \xff
  // escape.
  EXPECT_EQ(replace_temp_name("a\xff" "b").substr(0, 8), ".a\xef\xbf\xbd" "b.q");
}

}  // namespace
}  // namespace quendral

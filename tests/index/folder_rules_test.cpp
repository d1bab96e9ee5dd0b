// Which folders the text index enters, how big the skipped ones are, and
// what a walk of the indexed folders reports.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "core/index/folder_rules.h"
#include "core/index/measure_folder.h"
#include "core/index/scan_folders.h"
#include "core/platform/user_data_folders.h"
#include "tests/support/scratch.h"
#include "tests/support/file_io.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;
using testing::write_file;

// The 43 characters a CACHEDIR.TAG file has to begin with before its folder counts as a cache.
constexpr const char* kSignature = "Signature: 8a477f597d28d172789f06886806bc55";

fs::path make_folder(const fs::path& p) {
  fs::create_directories(p);
  return p;
}

TEST(TextExcludePatterns, MatchCharacterByCharacter) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  // A pattern has to cover the whole name, and case counts. A star takes any run, even an empty
  // one, and a question mark takes one character, not one byte: the é that "caf?" matches is two
  // bytes long. For "*.d" on "x.d.d" the star has to give up its first try, "x", and take "x.d".
  const Case cases[] = {
      {"node_*", "node_modules", true}, {"node_*", "Node_modules", false}, {"?ist", "dist", true},
      {"?ist", "ist", false},           {"*", "anything", true},           {"*", "", true},
      {"", "", true},                   {"", "a", false},                  {"?", "", false},
      {"caf?", "caf\u00E9", true},      {"a*b*c", "aXbYbZc", true},        {"a*b*c", "aXbYbZ", false},
      {"**", "", true},                 {"*.d", "x.d.d", true},            {"Trash", "trash", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(text_exclude_matches(c.pattern, c.name), c.matches) << c.pattern << " / " << c.name;
}

TEST(FolderRules, SkippedFolders) {
  ScratchDir dir;
  SearchConfig config;
  config.text_exclude = {"node_*", "?ist"};
  // The two slashes at the end show that an entry is compared as a folder and not as raw text.
  config.names_only = {(dir / "only").string() + "//"};
  for (const char* name : {".config", "Photos", "node_modules", "Node_modules", "dist", "ist", "only", "tagged",
                           "tag_lower", "tag_cut", "marked", "dangling", "plain"})
    make_folder(dir / name);
  // More text may follow the signature. The next two files fail, one by its small s and the other
  // by its missing last character.
  write_file(dir / "tagged" / "CACHEDIR.TAG", std::string(kSignature) + "\n# made by a tool\n");
  write_file(dir / "tag_lower" / "CACHEDIR.TAG", "signature: 8a477f597d28d172789f06886806bc55");
  write_file(dir / "tag_cut" / "CACHEDIR.TAG", std::string(kSignature).substr(0, 42));
  write_file(dir / "marked" / ".nosearch", "");
  // The name .nosearch exists here but leads nowhere, and such a marker does not count; the empty
  // regular file above does.
  fs::create_symlink(dir / "nowhere", dir / "dangling" / ".nosearch");
  struct Case {
    const char* name;
    bool skipped;
  };
  const Case cases[] = {
      {".config", true},  {"Photos", false},   {"node_modules", true}, {"Node_modules", false},
      {"dist", true},     {"ist", false},      {"only", true},         {"tagged", true},
      {"tag_lower", false}, {"tag_cut", false}, {"marked", true},      {"dangling", false},
      {"plain", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_skipped_folder((dir / c.name).string(), config), c.skipped) << c.name;
  config.text_exclude = {"*"};
  EXPECT_TRUE(is_skipped_folder((dir / "plain").string(), config));
}

TEST(FolderRules, TheProgramsCacheFolderIsSkippedWhateverItsSpelling) {
  const auto& cache = program_cache_folder();
  if (!cache) GTEST_SKIP() << "no cache folder";
  // Neither spelling may hide the folder: one has a slash at its end, the other a doubled slash
  // before the last name.
  EXPECT_TRUE(is_skipped_folder(cache->string() + "/", SearchConfig{}));
  EXPECT_TRUE(is_skipped_folder(cache->parent_path().string() + "//" + cache->filename().string(), SearchConfig{}));
}

TEST(FolderRules, BuildAndCacheFolders) {
  struct Case {
    std::string path;
    bool answer;
  };
  // The question is about the folder itself, not those above it: /var/lib is one, /var/lib/x is
  // not. Case counts, a slash at the end does not, and the root, which has no name, is not one.
  const std::vector<Case> cases = {
      {"/src/app/node_modules", true}, {"/src/app/target", true}, {"/home/u/.cache", true},
      {"/home/u/.m2", true},           {"/src/Target", false},     {"/src/app", false},
      {"/var/cache/", true},           {"/var/lib", true},         {"/var/lib/x", false},
      {"/", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_build_or_cache_folder(c.path), c.answer) << c.path;
  for (const auto& folder : user_data_and_cache_folders()) EXPECT_TRUE(is_build_or_cache_folder(folder.string()));
}

// depth folders one in another, each holding one file of 10 bytes.
void nested(const fs::path& top, int depth) {
  fs::path at = top;
  for (int i = 0; i < depth; ++i) {
    // The step down comes before the file is written, so top itself gets no file and depth equals
    // the number of files.
    at /= "d";
    fs::create_directories(at);
    write_file(at / "f", std::string(10, 'x'));
  }
}

TEST(MeasureFolder, DeepTreesMeasureLikeShallowOnes) {
  ScratchDir dir;
  // 40 levels one below the other, and 4 trees of 10 levels: 40 files each.
  nested(dir / "deep", 40);
  for (int i = 0; i < 4; ++i) nested(dir / "wide" / std::to_string(i), 10);
  const StopFlag stop;
  const auto deep = measure_folder((dir / "deep").string(), stop);
  const auto wide = measure_folder((dir / "wide").string(), stop);
  ASSERT_TRUE(deep && wide);
  // 40 files of 10 bytes make 400 bytes. A walk that gave up below some depth would come out short
  // for the deep tree and not for the wide one.
  EXPECT_EQ(*deep, (FolderSize{400, 40}));
  EXPECT_EQ(*deep, *wide);
}

TEST(MeasureFolder, LinksSnapshotsAndStops) {
  ScratchDir dir;
  make_folder(dir / "t" / "sub");
  write_file(dir / "t" / "sub" / "f", "12345");
  make_folder(dir / "t" / ".zfs" / "snapshot" / "old");
  write_file(dir / "t" / ".zfs" / "snapshot" / "old" / "big", std::string(1000, 'x'));
  fs::create_symlink(dir / "t" / "sub", dir / "t" / "link");
  const StopFlag stop;
  const auto size = measure_folder((dir / "t").string(), stop);
  ASSERT_TRUE(size);
  struct stat link {};
  // A link's own size depends on the length of the path it points to, here the scratch folder's,
  // so it is read from the disk and not written down as a number.
  ASSERT_EQ(::lstat((dir / "t" / "link").c_str(), &link), 0);
  // The 5 bytes of f and the link itself make two files. The link is not followed, or f would
  // count twice, and the 1,000 bytes in the snapshot are left out.
  EXPECT_EQ(*size, (FolderSize{5 + static_cast<std::uint64_t>(link.st_size), 2}));
  EXPECT_EQ(*measure_folder((dir / "t" / "link").string(), stop),
            (FolderSize{static_cast<std::uint64_t>(link.st_size), 1}));
  // A missing folder measures as zero; nullopt is the answer to a stop, so callers can tell the
  // two apart.
  EXPECT_EQ(*measure_folder((dir / "missing").string(), stop), FolderSize{});

  stop.request();
  EXPECT_FALSE(measure_folder((dir / "t").string(), stop));
}

TEST(MeasureFolder, AFolderThatCannotBeReadAddsNothing) {
  ScratchDir dir;
  make_folder(dir / "t" / "locked");
  write_file(dir / "t" / "kept", std::string(7, 'x'));
  write_file(dir / "t" / "locked" / "secret", std::string(50, 'x'));
  fs::permissions(dir / "t" / "locked", fs::perms::none);
  const auto size = measure_folder((dir / "t").string(), StopFlag());
  // This has to come before the ASSERT, which leaves the test when it fails and would leave a
  // locked folder behind.
  fs::permissions(dir / "t" / "locked", fs::perms::owner_all);
  ASSERT_TRUE(size);
  // Root reads the folder anyway.
  EXPECT_EQ(size->bytes, ::geteuid() == 0 ? 57u : 7u);
}

// Whole seconds, and of a link itself rather than its target. If lstat fails, the zeroed struct
// makes the answer 0.
std::int64_t mtime_of(const fs::path& p) {
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return st.st_mtim.tv_sec;
}

// Sets access and modification time alike, with no nanoseconds, so mtime_of reads back exactly the
// seconds given. A link is changed itself, not its target.
void set_mtime(const fs::path& p, std::int64_t seconds) {
  const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

TEST(ScanFolders, FindsChangedFilesSkippedFoldersAndRepositories) {
  ScratchDir dir;
  const fs::path root = dir / "root";
  make_folder(root / "Photos");
  write_file(root / "Photos" / "a.jpg", "jpeg");
  make_folder(root / ".config");
  write_file(root / ".config" / "x", "123");
  // The folder with .git and .jj is expected once in the list, the one that has .hg as well twice.
  // The repositories can therefore repeat a path, and their number is not a number of folders.
  make_folder(root / "both" / ".git");
  make_folder(root / "both" / ".jj");
  make_folder(root / "three" / ".git");
  make_folder(root / "three" / ".jj");
  make_folder(root / "three" / ".hg");
  make_folder(root / "worktree");
  // Here .git is a file: it makes the folder a repository and is itself reported among the changed
  // files.
  write_file(root / "worktree" / ".git", "gitdir: elsewhere\n");
  fs::create_symlink(root / "Photos", root / "shortcut");
  fs::create_symlink(root / "Photos" / "a.jpg", root / "file-link");

  KnownFiles known;
  auto result = scan_folders({root.string()}, SearchConfig{}, known, StopFlag());
  ASSERT_TRUE(result);
  std::vector<std::string> changed;
  for (const auto& f : result->changed) changed.push_back(f.path);
  // Sorted before comparing, so the test does not depend on the order in which the walk meets the
  // files.
  std::sort(changed.begin(), changed.end());
  EXPECT_EQ(changed, (std::vector<std::string>{(root / "Photos" / "a.jpg").string(),
                                               (root / "worktree" / ".git").string()}));
  auto repositories = result->repositories;
  std::sort(repositories.begin(), repositories.end());
  EXPECT_EQ(repositories, (std::vector<std::string>{(root / "both").string(), (root / "three").string(),
                                                    (root / "three").string(), (root / "worktree").string()}));
  bool config_listed = false;
  // A skipped folder is still measured, 3 bytes in one file, though that file is absent from the
  // changed ones above.
  for (const auto& s : result->skipped)
    if (s.path == (root / ".config").string()) {
      config_listed = true;
      EXPECT_EQ(s.bytes, 3u);
      EXPECT_EQ(s.files, 1u);
    }
  EXPECT_TRUE(config_listed);
}

TEST(ScanFolders, ComparesWithTheKnownFiles) {
  ScratchDir dir;
  const fs::path root = make_folder(dir / "root");
  for (const char* name : {"same", "grown", "cloud", "ahead"}) write_file(root / name, "12345");
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch()).count();
  // An hour is far longer than the test runs, so the file is still dated ahead when the scan looks
  // at it.
  set_mtime(root / "ahead", now + 3600);
  const auto key = [&](const char* name) { return (root / name).string(); };
  // The files on disk all hold 5 bytes. "grown" differs by its noted size of 4. "cloud" agrees in
  // size and time and is reported for its third field alone. "ahead" agrees in full, so it is not
  // changed but goes to dated_ahead. "vanished" has no file.
  KnownFiles known{
      {key("same"), KnownFile{5, mtime_of(root / "same"), false, false}},
      {key("grown"), KnownFile{4, mtime_of(root / "grown"), false, false}},
      {key("cloud"), KnownFile{5, mtime_of(root / "cloud"), true, false}},
      {key("ahead"), KnownFile{5, now + 3600, false, false}},
      {key("vanished"), KnownFile{1, 1, false, false}},
  };
  auto result = scan_folders({root.string()}, SearchConfig{}, known, StopFlag());
  ASSERT_TRUE(result);
  std::vector<std::string> changed;
  for (const auto& f : result->changed) changed.push_back(f.path);
  std::sort(changed.begin(), changed.end());
  EXPECT_EQ(changed, (std::vector<std::string>{key("cloud"), key("grown")}));
  ASSERT_EQ(result->dated_ahead.size(), 1u);
  EXPECT_EQ(result->dated_ahead[0], (DatedAheadFile{key("ahead"), now + 3600}));
  // The walk marks the entries it meets, changed or not. What stays unmarked afterwards had no
  // file on the disk.
  for (const char* name : {"same", "grown", "cloud", "ahead"}) EXPECT_TRUE(known.at(key(name)).seen) << name;
  EXPECT_FALSE(known.at(key("vanished")).seen);
}

TEST(ScanFolders, MeetsEveryKnownFileOfANestedTree) {
  ScratchDir dir;
  const fs::path root = make_folder(dir / "root");
  // In byte order - and . come before the slash and 0 after it, so sorted whole paths put "a-" and
  // "a.b/c" before the contents of a, and "a0" after them. A lookup that expected a folder's
  // neighbours in the order of their bare names would lose its place here.
  const char* files[] = {"a-", "a.b/c", "a/b", "a/d/e", "a0", "a/\xc3\xa9", "\xc3\xa9/f", "ab/g"};
  KnownFiles known;
  for (const char* name : files) {
    make_folder((root / name).parent_path());
    write_file(root / name, "12345");
    known.add((root / name).string(), KnownFile{5, mtime_of(root / name), false, false});
  }
  known.add((root / "a/gone").string(), KnownFile{1, 1, false, false});
  // Files put in one by one need this call before the walk, as it sorts them for the lookups.
  known.finish();
  write_file(root / "a" / "new", "x");
  auto result = scan_folders({root.string()}, SearchConfig{}, known, StopFlag());
  ASSERT_TRUE(result);
  // A known file that the lookup missed would turn up here as a second changed one.
  ASSERT_EQ(result->changed.size(), 1u);
  EXPECT_EQ(result->changed[0], (FoundFile{(root / "a" / "new").string(), 1, mtime_of(root / "a" / "new"), false}));
  for (const char* name : files) EXPECT_TRUE(known.at((root / name).string()).seen) << name;
  EXPECT_FALSE(known.at((root / "a/gone").string()).seen);
}

TEST(ScanFolders, NeverEntersALinkBelowTheStart) {
  ScratchDir dir;
  const fs::path outside = make_folder(dir / "outside");
  write_file(outside / "secret", "x");
  const fs::path root = make_folder(dir / "root");
  fs::create_directory_symlink(outside, root / "link");
  // A starting folder given as a link is walked.
  fs::create_directory_symlink(root, dir / "start");
  write_file(root / "mine", "y");
  KnownFiles known;
  auto result = scan_folders({(dir / "start").string()}, SearchConfig{}, known, StopFlag());
  ASSERT_TRUE(result);
  // Entering the link would add the secret file as a second entry. The path found keeps the
  // spelling of the starting folder, start and not root.
  ASSERT_EQ(result->changed.size(), 1u);
  EXPECT_EQ(result->changed[0].path, (dir / "start" / "mine").string());
}

TEST(ScanFolders, AStopAnswersNothing) {
  ScratchDir dir;
  make_folder(dir / "root" / "a");
  KnownFiles known;
  StopFlag stop;
  // Requested before the walk begins. The answer is nullopt rather than a partial result, in which
  // files not yet reached would look as if they were gone.
  stop.request();
  EXPECT_FALSE(scan_folders({(dir / "root").string()}, SearchConfig{}, known, stop));
}

}  // namespace
}  // namespace quendral

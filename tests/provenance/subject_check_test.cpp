// The outputs of a statement checked against the files next to it: found
// by name or base name, only inside the two folders, hashed once while the
// file stays the same, and hashed again once it is replaced.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

#include <cstdlib>

#include "core/provenance/subject_check.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"

namespace quendral::provenance {
namespace {

namespace fs = std::filesystem;
using quendral::testing::ScratchDir;
using quendral::testing::write_file;
using SubjectKind = SubjectCheckState::Kind;

// SHA-256 of "hello\n".
constexpr const char* kHelloDigest = "5891b5b522d5df086d0ff0b110fbd9d21bb4fc7163af34d08286a2e846f6be03";

// Builds an output from just the parts a case needs. The fixture's check() passes it to
// check_provenance(), which looks for the file in the attestation's folder and the other one,
// hashes it and returns what it found as a kind. With no name given, the file's name has to come
// from the URI.
ResourceDescriptor subject(std::optional<std::string> name, std::map<std::string, std::string> digest,
                           std::optional<std::string> uri = std::nullopt) {
  ResourceDescriptor d;
  d.name = std::move(name);
  d.uri = std::move(uri);
  d.digest = std::move(digest);
  return d;
}

// The folder "here" is the attestation's and "other" the second one searched. The attestation
// itself is never written, as only its path is needed.
class SubjectCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir / "here");
    fs::create_directories(dir / "other");
    write_file(dir / "here" / "app.tar.gz", "hello\n");
  }
  // skip_large is on as for the checks that run by themselves; off stands for the user asking for
  // a large file.
  SubjectCheckState check(const ResourceDescriptor& d, bool skip_large = true) {
    return check_provenance(dir / "here" / "app.intoto.jsonl", dir / "other", d, skip_large, StopFlag());
  }
  ScratchDir dir;
};

TEST_F(SubjectCheck, StatesOfOutputs) {
  write_file(dir / "other" / "lib.so", "other\n");
  // Has the very bytes the digest asks for, so a search that followed ../ would give Matches and
  // not Missing.
  write_file(dir / "outside.bin", "hello\n");
  // dist/app.tar.gz is found by its base name, and its digest is wrong only in the last digit, 0
  // for 3. sha1 alone gives Algorithms although the file is there, and an output without a digest
  // gives NoDigest although its file is gone. A first part with a port, or localhost, makes a name
  // an image, while bin/app stays a path. From the URI, the query is left out of the file name.
  struct Case {
    ResourceDescriptor subject;
    SubjectKind kind;
  } cases[] = {
      {subject("app.tar.gz", {{"sha256", kHelloDigest}}), SubjectKind::Matches},
      {subject("dist/app.tar.gz", {{"sha256", std::string(kHelloDigest).substr(0, 63) + "0"}}), SubjectKind::Differs},
      {subject("lib.so", {{"sha512", "00"}}), SubjectKind::Differs},  // in the other panel's folder
      {subject("../outside.bin", {{"sha256", kHelloDigest}}), SubjectKind::Missing},  // never looked for outside
      {subject("app.tar.gz", {{"sha1", "00"}}), SubjectKind::Algorithms},
      {subject("gone.txt", {{"sha256", kHelloDigest}}), SubjectKind::Missing},
      {subject("gone.txt", {}), SubjectKind::NoDigest},
      {subject("pkg:docker/app@1", {{"sha256", kHelloDigest}}), SubjectKind::Image},
      {subject("registry.example:5000/team/app", {{"sha256", kHelloDigest}}), SubjectKind::Image},
      {subject("localhost/app", {{"sha256", kHelloDigest}}), SubjectKind::Image},
      {subject("bin/app", {{"sha256", kHelloDigest}}), SubjectKind::Missing},
      {subject(std::nullopt, {{"sha256", kHelloDigest}}, "https://example.org/files/app.tar.gz?x=1"), SubjectKind::Matches},
  };
  // The last case has no name, so its URI labels a failure.
  for (const Case& c : cases) EXPECT_EQ(check(c.subject).kind, c.kind) << c.subject.name.value_or(c.subject.uri.value_or(""));
}

TEST_F(SubjectCheck, ALinkThatLeadsOutOfTheFolderIsNeverHashed) {
  write_file(dir / "secret", "hello\n");
  // The link lies inside the folder and its target has the right bytes, so following it would show
  // as Matches.
  fs::create_symlink(dir / "secret", dir / "here" / "secret.txt");
  EXPECT_EQ(check(subject("secret.txt", {{"sha256", kHelloDigest}})).kind, SubjectKind::Missing);
}

TEST_F(SubjectCheck, ALargeFileWaitsForEnterAndIsCheckedThen) {
  {
    std::FILE* f = std::fopen((dir / "here" / "big.img").c_str(), "w");
    ASSERT_NE(f, nullptr);
    // Sets the length to one byte over the limit of 268,435,456 without writing the bytes; they
    // read as zeros.
    ASSERT_EQ(::ftruncate(fileno(f), static_cast<off_t>(kAutomaticCheckLimit + 1)), 0);
    std::fclose(f);
  }
  const SubjectCheckState automatic = check(subject("big.img", {{"sha256", kHelloDigest}}));
  EXPECT_EQ(automatic.kind, SubjectKind::Large);
  EXPECT_EQ(automatic.size, 268'435'457u);
  // With the limit off the file is hashed to its end, and its zeros give another digest.
  EXPECT_EQ(check(subject("big.img", {{"sha256", kHelloDigest}}), false).kind, SubjectKind::Differs);
}

TEST_F(SubjectCheck, AFileIsReadOnceUntilItIsReplacedEvenWithTheSameSizeAndTime) {
  const ResourceDescriptor d = subject("app.tar.gz", {{"sha256", kHelloDigest}});
  // The count covers more than this test, so only its growth is compared.
  const std::uint64_t before = subject_files_hashed();
  EXPECT_EQ(check(d).kind, SubjectKind::Matches);
  EXPECT_EQ(check(d).kind, SubjectKind::Matches);
  EXPECT_EQ(subject_files_hashed(), before + 1);

  // Replaced by other bytes of the same size, its modification time put back.
  write_file(dir / "stamp", "");
  // Keeps the old file's time on stamp before the file is replaced, to be copied back afterwards.
  ASSERT_EQ(std::system(("touch -r '" + (dir / "here" / "app.tar.gz").string() + "' '" + (dir / "stamp").string() + "'")
                            .c_str()),
            0);
  write_file(dir / "new", "HELLO\n");
  // The rename puts another file under the old name, again of 6 bytes. With size and modification
  // time equal, something else, such as its inode or change time, has to tell that it is new.
  fs::rename(dir / "new", dir / "here" / "app.tar.gz");
  ASSERT_EQ(std::system(("touch -r '" + (dir / "stamp").string() + "' '" + (dir / "here" / "app.tar.gz").string() + "'")
                            .c_str()),
            0);
  EXPECT_EQ(check(d).kind, SubjectKind::Differs);
  EXPECT_EQ(subject_files_hashed(), before + 2);
}

TEST_F(SubjectCheck, AStopEndsTheHashingAsCancelled) {
  StopFlag stop;
  // Raised before the check begins, so the outcome does not depend on timing.
  stop.request();
  const SubjectCheckState s =
      check_provenance(dir / "here" / "a.jsonl", std::nullopt, subject("app.tar.gz", {{"sha512", "00"}}), true, stop);
  // A stopped check says nothing about the digest, so it must not come back as Differs.
  EXPECT_EQ(s.kind, SubjectKind::Unreadable);
  EXPECT_EQ(s.reason, Message::as_is("cancelled"));
}

}  // namespace
}  // namespace quendral::provenance

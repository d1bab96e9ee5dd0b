#include "core/places/archive_suffixes.h"

#include <gtest/gtest.h>

namespace quendral {
namespace {

TEST(ArchiveSuffixes, OneTableAnswersEachQuestionByItsOwnColumn) {
  struct Case {
    const char* name;
    std::optional<ArchiveKind> kind;  // what the item operations open it as
    bool pack;                        // a new archive may have the name
    ArchiveNaming shown;              // what the commands make of a folder inside it
  };
  using K = ArchiveKind;
  using N = ArchiveNaming;
  const Case cases[] = {
      {"a.tar.gz", K::TarGz, true, N::Writable},
      {"A.TGZ", K::TarGz, true, N::Writable},
      {"a.tar", K::Tar, true, N::Writable},
      {"a.tbz", K::TarBz2, true, N::None},
      {"a.7z", K::SevenZ, true, N::Writable},
      {"a.7z.001", K::SevenZ, true, N::ReadOnly},
      {"a.whl", K::Zip, true, N::None},
      {"a.cbz", K::Zip, false, N::Writable},
      {"a.mbox", K::Mailbox, false, N::ReadOnly},
      // An e-book and a RAR archive are files; a disk image's name is a
      // read-only place for the commands, opened or not.
      {"a.epub", std::nullopt, false, N::None},
      {"a.rar", std::nullopt, false, N::None},
      {"a.ISO", std::nullopt, false, N::ReadOnly},
      {"a.qcow2", std::nullopt, false, N::ReadOnly},
      {"notes.txt", std::nullopt, false, N::None},
      // A bare suffix is a name for the item operations, not for the commands.
      {".tar", K::Tar, true, N::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(archive_kind_by_name(c.name), c.kind);
    EXPECT_EQ(has_pack_suffix(c.name), c.pack);
    EXPECT_EQ(archive_naming(c.name), c.shown);
  }
  EXPECT_TRUE(is_split_7z_first_part("/x/Parts.7Z.001"));
  EXPECT_FALSE(is_split_7z_first_part("/x/parts.7z.002"));
}

}  // namespace
}  // namespace quendral

/*
 * Checks the warning given before an archive is rewritten when the disk may not hold the old
 * archive and its successor together. Sparse files supply sizes of gigabytes and a stub supplies
 * the free space, so the real disk's room does not decide the result.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "core/archive/room_check.h"
#include "core/i18n/render.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

void sparse_file(const fs::path& path, std::uint64_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
  ::close(fd);
}

FreeBytesAt free_of(std::optional<std::uint64_t> bytes) {
  return [bytes](const fs::path&) { return bytes; };
}

// The old archive's 3 GiB, 1 GiB under items and 1 GiB in two make 5 GiB; vanished adds nothing.
// Four GiB free warns, exactly five does not, and neither does an unknown amount.
TEST(RoomCheck, WarnsWhenTheOldArchiveAndTheNewItemsMayNotFitBesideEachOther) {
  testing::ScratchDir dir;
  constexpr std::uint64_t kGiB = 1ull << 30;
  sparse_file(dir / "big.zip", 3 * kGiB);
  fs::create_directories(dir / "items/sub");
  sparse_file(dir / "items/sub/one", kGiB);
  sparse_file(dir / "two", kGiB);
  const std::vector<fs::path> items = {dir / "items", dir / "two", dir / "vanished"};

  auto warning = check_room_for_rewrite(dir / "big.zip", items, free_of(4 * kGiB));
  ASSERT_TRUE(warning);
  EXPECT_EQ(render(*warning),
            "Space may be short: 4.0 GB free here, and this may need 5.0 GB, as the archive is written beside the "
            "old one first");
  EXPECT_FALSE(check_room_for_rewrite(dir / "big.zip", items, free_of(5 * kGiB)));
  EXPECT_FALSE(check_room_for_rewrite(dir / "big.zip", items, free_of(std::nullopt)));
  // A new archive needs only the items' room.
  EXPECT_FALSE(check_room_for_rewrite(dir / "new.zip", items, free_of(2 * kGiB)));
  // A relative archive path gets no warning, even with no byte free.
  EXPECT_FALSE(check_room_for_rewrite("big.zip", items, free_of(0)));
}

}  // namespace
}  // namespace quendral

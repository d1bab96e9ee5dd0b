// The viewer's line table. Two checks:
// - the loader on a file of any bytes records exactly the line starts: 0,
//   the byte after every line feed, and the end when it follows no line feed;
// - the table keeps any ascending offsets, also ones more than 4 GiB apart
//   (which take more than a byte of the table), and hands them back
//   exactly, clamped to what it holds, up to its limit.

#include <fuzzer/FuzzedDataProvider.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "app/viewer/line_index.h"

namespace {

using quendral::LineIndex;

void same_or_abort(const std::vector<std::uint64_t>& a, const std::vector<std::uint64_t>& b) {
  if (a != b) std::abort();
}

void check_loader(const std::string& bytes) {
  const int fd = ::memfd_create("line-index-fuzz", MFD_CLOEXEC);
  if (fd < 0) return;
  if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    ::close(fd);
    return;
  }
  auto index = std::make_shared<LineIndex>();
  quendral::index_lines(quendral::OwnedFd(fd), index, nullptr);
  if (!index->complete || index->capped) std::abort();

  std::vector<std::uint64_t> expected{0};
  for (std::size_t i = 0; i < bytes.size(); ++i)
    if (bytes[i] == '\n') expected.push_back(i + 1);
  if (expected.back() != bytes.size()) expected.push_back(bytes.size());
  if (index->line_count() != expected.size() - 1) std::abort();
  same_or_abort(index->boundaries(0, expected.size() + 3), expected);
}

// Up to 20,000 boundaries: past many groups of lines, and no more, as
// every boundary costs each run time.
void check_table(FuzzedDataProvider& in) {
  const std::size_t limit = in.ConsumeIntegralInRange<std::size_t>(1, 20'000);
  const std::size_t from_pick = in.ConsumeIntegral<std::uint16_t>();
  const std::size_t to_pick = in.ConsumeIntegral<std::uint16_t>();
  LineIndex index;
  std::vector<std::uint64_t> kept{0};
  std::uint64_t offset = 0;
  while (in.remaining_bytes() > 0) {
    std::vector<std::uint64_t> batch(in.ConsumeIntegralInRange<std::size_t>(0, 20'000));
    for (std::uint64_t& value : batch) {
      // Mostly short lines, now and then a gap past 32 bits.
      const std::uint64_t gap = in.ConsumeBool() ? in.ConsumeIntegralInRange<std::uint64_t>(1, 1ull << 34)
                                                 : in.ConsumeIntegralInRange<std::uint64_t>(1, 200);
      offset += gap;
      value = offset;
    }
    const bool full = index.append(batch, limit);
    for (std::uint64_t value : batch)
      if (kept.size() < limit) kept.push_back(value);
    if (full != (kept.size() >= limit)) std::abort();
    if (index.line_count() != kept.size() - 1 || index.last_boundary() != kept.back()) std::abort();
    if (full) break;
  }
  same_or_abort(index.boundaries(0, kept.size()), kept);
  const std::size_t from = from_pick % (kept.size() + 3);
  const std::size_t to = from + to_pick % (kept.size() + 3);
  std::vector<std::uint64_t> part;
  for (std::size_t i = from; i < kept.size() && i <= to; ++i) part.push_back(kept[i]);
  same_or_abort(index.boundaries(from, to), part);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  if (in.ConsumeBool()) {
    check_loader(in.ConsumeRemainingBytesAsString());
  } else {
    check_table(in);
  }
  return 0;
}

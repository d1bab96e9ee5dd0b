/*
 * Reserves more address space than the data needs, so that an array can grow in place behind its
 * mapped file pages until the range runs out and the bytes move to a larger anonymous one.
 * Mapping, copying and growth fill the same fields, and release empties them before a new range is
 * taken over. Between calls zero_from_ stays at or above size_: it marks how far old or foreign
 * bytes may reach, so that resize clears only those. The two page-releasing calls act on the file
 * pages alone.
 */
#include "core/index/index_region.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

namespace quendral {
namespace {

std::size_t page_size() {
  static const std::size_t size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return size;
}

std::size_t whole_pages(std::size_t bytes) {
  const std::size_t page = page_size();
  return (bytes + page - 1) / page * page;
}

}  // namespace

IndexRegion::~IndexRegion() { release(); }

IndexRegion::IndexRegion(const IndexRegion& other) { *this = other; }

IndexRegion& IndexRegion::operator=(const IndexRegion& other) {
  if (this == &other) return *this;
  // The old range goes first, so a reservation that then throws leaves this region empty rather
  // than as it was.
  release();
  if (other.size_ > 0) {
    reserve_anonymous(other.size_);
    std::memcpy(data(), other.data(), other.size_);
    size_ = other.size_;
    zero_from_ = size_;
  }
  return *this;
}

IndexRegion::IndexRegion(IndexRegion&& other) noexcept { *this = std::move(other); }

IndexRegion& IndexRegion::operator=(IndexRegion&& other) noexcept {
  if (this == &other) return *this;
  release();
  base_ = std::exchange(other.base_, nullptr);
  reserved_ = std::exchange(other.reserved_, 0);
  lead_ = std::exchange(other.lead_, 0);
  size_ = std::exchange(other.size_, 0);
  zero_from_ = std::exchange(other.zero_from_, 0);
  file_bytes_ = std::exchange(other.file_bytes_, 0);
  return *this;
}

void IndexRegion::release() {
  if (base_ != nullptr) ::munmap(base_, reserved_);
  base_ = nullptr;
  reserved_ = lead_ = size_ = zero_from_ = file_bytes_ = 0;
}

// Expects a region that holds no range, since base_ is overwritten without unmapping; size_ and
// zero_from_ are left to the caller.
void IndexRegion::reserve_anonymous(std::size_t bytes) {
  // Room to grow by as much again: pages never written cost nothing.
  const std::size_t reserved = whole_pages(std::max<std::size_t>(2 * bytes, std::size_t{1} << 20));
  void* at = ::mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (at == MAP_FAILED) throw std::bad_alloc();
  base_ = static_cast<char*>(at);
  reserved_ = reserved;
  lead_ = 0;
}

bool IndexRegion::map(int fd, std::uint64_t offset, std::size_t length) {
  release();
  // mmap takes only page-aligned file offsets, so the mapping starts `lead` bytes early. With
  // 4096-byte pages, offset 5000 and length 3000 give lead 904, one file page and zero_from_ 3192:
  // the 192 bytes after the data are still the file's.
  const std::size_t lead = static_cast<std::size_t>(offset % page_size());
  const std::size_t file_bytes = whole_pages(lead + length);
  const std::size_t reserved = whole_pages(std::max<std::size_t>(file_bytes + length, std::size_t{1} << 20));
  void* at = ::mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (at == MAP_FAILED) return false;
  // MAP_FIXED replaces the front of the reservation just made, which keeps the anonymous pages
  // directly behind the file's.
  if (file_bytes > 0 && ::mmap(at, file_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, fd,
                               static_cast<off_t>(offset - lead)) == MAP_FAILED) {
    ::munmap(at, reserved);
    return false;
  }
  base_ = static_cast<char*>(at);
  reserved_ = reserved;
  lead_ = lead;
  size_ = length;
  file_bytes_ = file_bytes;
  // The rest of the last file page holds whatever follows in the file.
  zero_from_ = file_bytes - lead;
  return true;
}

void IndexRegion::resize(std::size_t size) {
  if (size > size_) {
    if (base_ == nullptr || lead_ + size > reserved_) {
      IndexRegion larger;
      larger.reserve_anonymous(size);
      if (size_ > 0) std::memcpy(larger.data(), data(), size_);
      larger.size_ = size_;
      larger.zero_from_ = size_;
      *this = std::move(larger);
    }
    // Only the stretch below zero_from_ needs clearing; writing further would make untouched pages
    // resident for nothing. Shrinking leaves the bytes and zero_from_ as they are, so growing
    // again clears them here.
    if (zero_from_ > size_) std::memset(data() + size_, 0, std::min(size, zero_from_) - size_);
    zero_from_ = std::max(zero_from_, size);
  }
  size_ = size;
}

void IndexRegion::append(const void* bytes, std::size_t length) {
  if (length == 0) return;
  const std::size_t at = size_;
  resize(size_ + length);
  std::memcpy(data() + at, bytes, length);
}

void IndexRegion::release_unchanged_pages() {
  if (file_bytes_ == 0) return;
  // /proc/self/pagemap has one 64-bit word per page: bit 63 set while the
  // page is resident, bit 61 while it is the file's own page rather than a
  // private copy made by a write.
  constexpr std::uint64_t kPresent = std::uint64_t{1} << 63;
  constexpr std::uint64_t kFilePage = std::uint64_t{1} << 61;
  const int fd = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  const std::size_t page = page_size();
  const std::size_t pages = file_bytes_ / page;
  const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(base_) / page;
  std::vector<std::uint64_t> words(std::min<std::size_t>(pages, 8192));
  std::size_t run_from = 0, run_pages = 0;  // resident file pages not yet handed back
  auto hand_back = [&] {
    if (run_pages > 0) ::madvise(base_ + run_from * page, run_pages * page, MADV_DONTNEED);
    run_pages = 0;
  };
  for (std::size_t at = 0; at < pages;) {
    // The table is read in blocks, yet a run may continue from one block into the next.
    const std::size_t count = std::min(words.size(), pages - at);
    const ssize_t got = ::pread(fd, words.data(), count * sizeof(std::uint64_t),
                                static_cast<off_t>((first + at) * sizeof(std::uint64_t)));
    if (got <= 0) break;
    const std::size_t read = static_cast<std::size_t>(got) / sizeof(std::uint64_t);
    for (std::size_t i = 0; i < read; ++i) {
      const bool unchanged = (words[i] & (kPresent | kFilePage)) == (kPresent | kFilePage);
      // A page that is absent or privately copied ends the run; dropping a private copy would lose
      // its changes.
      if (!unchanged) {
        hand_back();
      } else if (run_pages++ == 0) {
        run_from = at + i;
      }
    }
    at += read;
  }
  hand_back();
  ::close(fd);
}

void IndexRegion::release_read_pages() {
  // On a private mapping this discards written copies as well, and the next read shows the file's
  // bytes again.
  if (file_bytes_ > 0) ::madvise(base_, file_bytes_, MADV_DONTNEED);
}

}  // namespace quendral

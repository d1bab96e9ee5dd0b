/*
 * Joins the numbered parts of a 7z into one seekable stream and reads just enough of its headers
 * to refuse an incomplete archive, or one with an oversized list of contents, before the full
 * parse. Opening gives a JoinedVolumes that owns the descriptors and one read position; the checks
 * share that position, so each of them seeks before it reads. list_7z_members runs them in order:
 * open, missing part, no members, unpack size, and only then read_7z_contents.
 */
#include "core/archive/sevenz_listing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "core/archive/names_listed_apart.h"
#include "core/archive/sevenz_header_walk.h"
#include "core/archive/sevenz_reader.h"
#include "core/base/try.h"
#include "core/places/archive_suffixes.h"
#include "core/platform/regular_file.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

// Both numbers can come from the archive. A sum past UINT64_MAX stays there instead of wrapping to
// a small value that would seem to lie inside the file.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// Where the start header puts the next header, or none for a short file or
// a wrong signature.
Result<std::optional<SevenzNextHeader>> start_header(JoinedVolumes& volumes) {
  std::array<std::uint8_t, kSevenzStartHeaderSize> h{};
  volumes.seek(0);
  // Fewer bytes than the array holds is no error here: only the n bytes read are handed on, so the
  // parser sees the true length.
  const std::size_t n = TRY(read_fully(volumes, h));
  return read_7z_start_header(std::span<const std::uint8_t>(h).first(n));
}

// The largest unpack size of the folders an encoded header is packed into.
Result<std::uint64_t> largest_unpack_size(sevenz::SevenzWalk& w) {
  const std::optional<SevenzStreams> streams = TRY(sevenz::read_7z_streams_to_folders(w));
  if (!streams) return sevenz::broken_7z();
  std::uint64_t largest = 0;
  // Outputs passed between two coders count too, since unpacking holds each of them in memory, not
  // just the final one.
  for (const SevenzFolder& folder : streams->folders)
    for (std::uint64_t size : folder.unpack_sizes) largest = std::max(largest, size);
  return largest;
}

}  // namespace

JoinedVolumes::JoinedVolumes(JoinedVolumes&& o) noexcept
    : volumes_(std::move(o.volumes_)), total_(o.total_), position_(o.position_) {
  // The source must own no descriptors afterwards, or its destructor would close those this object
  // reads from.
  o.volumes_.clear();
}

JoinedVolumes::~JoinedVolumes() {
  for (const Volume& v : volumes_) ::close(v.fd);
}

// One call reads from one part at most, so it can return fewer bytes than asked for. With parts of
// 100 and 50 bytes, position 90 and a 30-byte buffer, it returns 10, and the next call goes on in
// the second part. Zero means the end, or an empty buffer.
Result<std::size_t> JoinedVolumes::read(std::span<std::uint8_t> out) {
  if (position_ >= total_ || out.empty()) return std::size_t{0};
  // Finds the first part that starts after the position; the one before it holds the position. The
  // first part starts at 0, so there is one before it. An empty part shares its start with the
  // next, and the later of the two is picked.
  auto it = std::upper_bound(volumes_.begin(), volumes_.end(), position_,
                             [](std::uint64_t p, const Volume& v) { return p < v.start; });
  const Volume& v = *(it - 1);
  const std::uint64_t end = it == volumes_.end() ? total_ : it->start;
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), end - position_));
  for (;;) {
    // The offset is given with each call, so position_ alone decides where reading goes on and the
    // descriptor's own offset plays no role.
    const ssize_t n = ::pread(v.fd, out.data(), want, static_cast<off_t>(position_ - v.start));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error::os(errno);
    position_ += static_cast<std::uint64_t>(n);
    return static_cast<std::size_t>(n);
  }
}

Result<JoinedVolumes> open_split_7z_volumes(const fs::path& path) {
  std::vector<fs::path> paths{path};
  if (is_split_7z_first_part(path)) {
    // The last three characters are swapped for each number in turn: x.7z.001 leads to x.7z.002,
    // then x.7z.003. The search stops at the first gap, so parts after a gap are not joined.
    const std::string base = path.native().substr(0, path.native().size() - 3);
    for (unsigned n = 2; n <= kSevenzLastVolume; ++n) {
      char digits[8];
      std::snprintf(digits, sizeof digits, "%03u", n);
      const fs::path candidate = base + digits;
      struct stat st {};
      if (::stat(candidate.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) break;
      paths.push_back(candidate);
    }
  }
  std::vector<JoinedVolumes::Volume> volumes;
  std::uint64_t total = 0;
  // Until the JoinedVolumes is built nothing owns these raw descriptors, so a part that fails to
  // open must close the earlier ones by hand.
  auto close_all = [&] {
    for (const auto& v : volumes) ::close(v.fd);
  };
  for (const fs::path& p : paths) {
    auto file = open_regular(p.string());
    if (!file) {
      close_all();
      return std::move(file).error();
    }
    const std::uint64_t size = file->size();
    // The start of a part is the total before it is added. The size was taken above because the
    // file object is moved from here.
    volumes.push_back({std::move(*file).into_fd().release(), total});
    total += size;
  }
  return JoinedVolumes(std::move(volumes), total);
}

Result<std::optional<Message>> missing_split_part(JoinedVolumes& volumes, const fs::path& path) {
  if (!is_split_7z_first_part(path)) return std::optional<Message>{};
  auto head = start_header(volumes);
  volumes.seek(0);
  if (!head) return std::move(head).error();
  if (!*head) return std::optional<Message>{};
  // The archive must reach at least to the end of its next header; fewer bytes mean that a part is
  // missing.
  const std::uint64_t end = saturating_add((*head)->offset, (*head)->size);
  if (volumes.total() >= end) return std::optional<Message>{};
  const std::string name = path.filename().native();
  char digits[16];
  // The parts found are numbered without a gap from 1, so the first missing one is the count plus
  // one: three parts found give 004.
  std::snprintf(digits, sizeof digits, "%03zu", volumes.count() + 1);
  return std::optional(Message("archive.part_missing", {{"name", name.substr(0, name.size() - 3) + digits}}));
}

std::optional<Message> check_split_7z_parts(const fs::path& path) {
  if (!is_split_7z_first_part(path)) return std::nullopt;
  auto volumes = open_split_7z_volumes(path);
  // Failures to open or read also give no message, so an empty answer does not prove that the
  // archive can be read.
  if (!volumes) return std::nullopt;
  auto missing = missing_split_part(*volumes, path);
  if (!missing) return std::nullopt;
  return *missing;
}

Result<bool> sevenz_has_no_members(JoinedVolumes& volumes) {
  auto head = TRY(start_header(volumes));
  volumes.seek(0);
  return head && head->size == 0;
}

Result<std::uint64_t> sevenz_header_unpack_size(JoinedVolumes& volumes) {
  auto head = TRY(start_header(volumes));
  if (!head) return std::uint64_t{0};
  volumes.seek(head->offset);
  // The declared size comes from the archive, so at most 64 KiB is allocated and read, whatever it
  // says.
  std::vector<std::uint8_t> next(static_cast<std::size_t>(std::min<std::uint64_t>(head->size, 65536)));
  const std::size_t n = TRY(read_fully(volumes, next));
  // A next header of size 0 ends here as an error, which is why list_7z_members asks
  // sevenz_has_no_members first.
  if (n == 0) return unexpected_end();
  next.resize(n);
  // A header that is not encoded is stored as it is, so there is no unpack size to guard.
  if (next[0] != sevenz::kEncodedHeaderId) return std::uint64_t{0};
  sevenz::SevenzWalk walk(std::span<const std::uint8_t>(next).subspan(1));
  return largest_unpack_size(walk);
}

Result<std::vector<ArchiveEntry>> list_7z_members(const fs::path& path, const std::optional<std::string>& password,
                                                  std::size_t limit) {
  auto volumes = TRY(open_split_7z_volumes(path));
  if (auto missing = TRY(missing_split_part(volumes, path))) return Error::io(IoKind::NotFound, *missing);
  // An archive whose last member was deleted keeps no list of contents at all.
  if (TRY(sevenz_has_no_members(volumes))) return std::vector<ArchiveEntry>{};
  const std::uint64_t size = TRY(sevenz_header_unpack_size(volumes));
  if (size > kSevenzHeaderLimit)
    return Error::io(IoKind::InvalidInput,
                     Message("archive.header_too_big", {{"mb", std::to_string(size >> 20)}, {"max", "64"}}));
  const SevenzContents contents = TRY(read_7z_contents(volumes, password));
  std::vector<ArchiveEntry> out;
  for (const SevenzEntry& e : contents.entries) {
    if (out.size() >= limit) break;
    std::string name = e.name;
    std::replace(name.begin(), name.end(), '\\', '/');
    while (!name.empty() && name.back() == '/') name.pop_back();
    // FILETIME counts 100 ns ticks from 1601, and 11644473600 seconds lie between 1601 and 1970.
    // An mtime of 116444736000000000 gives 0; an mtime of 0 gives a negative number and is listed
    // as 0.
    const std::int64_t seconds = static_cast<std::int64_t>(e.mtime / 10000000) - 11644473600LL;
    out.push_back(ArchiveEntry{std::move(name), e.size, e.dir, seconds > 0 ? seconds : 0,
                               contents.enciphered && e.has_stream});
  }
  list_names_apart(out, &ArchiveEntry::path);
  return out;
}

bool sevenz_unfit_for_index(const fs::path& path) {
  // A first part is turned down by its name alone, before any file is opened.
  if (is_split_7z_first_part(path)) return true;
  auto volumes = open_split_7z_volumes(path);
  if (!volumes) return true;
  auto size = sevenz_header_unpack_size(*volumes);
  return !size || *size > (16ull << 20);
}

}  // namespace quendral

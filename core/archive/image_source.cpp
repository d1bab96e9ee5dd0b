/*
 * Finds the members of an image by name, whether it lies in a tar or in a folder, and reads them
 * as streams. For a tar, one pass notes where each regular file's bytes start and how many there
 * are, and gives links the place of their target. Opening a member then seeks straight to that
 * place and hands out a stretch that ends with the member. Each stream opens the file anew, so
 * several can be read side by side without moving one another's position.
 */
#include "core/archive/image_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/archive/tar_reader.h"
#include "core/base/stoppable_reader.h"
#include "core/base/try.h"
#include "core/base/utf8.h"
#include "core/platform/regular_file.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

// A stretch of a file read through an 8 KiB buffer, ending after `left`
// bytes; passing over bytes seeks.
class FileStretch final : public ByteStream {
 public:
  // Starts at the file's present position, so the caller seeks first.
  FileStretch(StoppableFile file, std::uint64_t left) : file_(std::move(file)), left_(left) {}

  Result<std::size_t> read(std::span<std::uint8_t> out) override {
    if (out.empty() || (left_ == 0 && pos_ == end_)) return std::size_t{0};
    if (pos_ == end_) {
      // Asks for no more than the stretch has left: with 100 bytes to go it reads 100, not 8192,
      // and the bytes of the next member stay out.
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buf_.size(), left_));
      std::size_t got = 0;
      for (;;) {
        auto n = file_.read(std::span(buf_.data(), want));
        // A read interrupted by a signal is tried again.
        if (!n && n.error().kind() == ErrorKind::Io && n.error().os_code() == EINTR) continue;
        got = TRY(std::move(n));
        break;
      }
      // The file ended before the stretch did, which is an error and not a normal end.
      if (got == 0) return unexpected_end();
      pos_ = 0;
      end_ = got;
      left_ -= got;
    }
    const std::size_t n = std::min(out.size(), end_ - pos_);
    std::copy_n(buf_.data() + pos_, n, out.data());
    pos_ += n;
    return n;
  }

  Status skip(std::uint64_t count) override {
    // Buffered bytes are used up first, because the file already stands behind them. After 100
    // bytes read from a full buffer of a 10,000-byte stretch, skip(9000) drops the 8,092 left in
    // the buffer and seeks 908 further, leaving 900.
    const std::uint64_t buffered = std::min<std::uint64_t>(count, end_ - pos_);
    pos_ += static_cast<std::size_t>(buffered);
    count -= buffered;
    if (count == 0) return {};
    // Checked here because lseek itself accepts a position past the end.
    if (count > left_) return unexpected_end();
    if (::lseek(file_.fd(), static_cast<off_t>(count), SEEK_CUR) < 0) return Error::os(errno);
    left_ -= count;
    return {};
  }

 private:
  StoppableFile file_;
  // Bytes not yet fetched from the file; those waiting in the buffer are already taken off.
  std::uint64_t left_;
  std::array<std::uint8_t, 8192> buf_{};
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
};

struct LinkRecord {
  std::string name;
  std::string target;
  // A hard link names its target from the top of the archive, a symbolic one from its own folder.
  bool hard = false;
};

// Empty pieces are dropped: "/a//b" gives "a" and "b".
std::vector<std::string> path_parts(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (at <= path.size()) {
    const std::size_t slash = std::min(path.find('/', at), path.size());
    if (slash > at) parts.push_back(path.substr(at, slash - at));
    at = slash + 1;
  }
  return parts;
}

// Where a link of the archive leads, as a member name.
std::string link_destination(const LinkRecord& link) {
  // For the symbolic link "x/layer.tar" to "../y/layer.tar" this starts as "x", ".." removes it,
  // and the result is "y/layer.tar". A ".." at the top does nothing.
  std::vector<std::string> parts;
  if (!link.hard && !link.target.starts_with('/')) {
    const std::size_t slash = link.name.rfind('/');
    if (slash != std::string::npos) parts = path_parts(link.name.substr(0, slash));
  }
  for (std::string& part : path_parts(link.target)) {
    if (part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(std::move(part));
  }
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += '/';
    out += part;
  }
  return out;
}

bool regular_at(const fs::path& path, struct stat& st) { return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode); }

}  // namespace

// None when the stream does not read as a tar or holds neither of the two marker files. The
// source's path is left for the caller to fill in, since only a stream is known here.
std::optional<IndexedImageArchive> index_image_tar(ByteStream& stream, std::uint64_t) {
  TarReader reader(stream);
  ImageArchiveIndex index;
  std::vector<LinkRecord> links;
  for (std::size_t counted = 0; counted < kImageArchiveEntries; ++counted) {
    auto member = reader.next();
    // A tar that fails to read counts as no image rather than as an error.
    if (!member) return std::nullopt;
    if (!member->has_value()) break;
    TarMember& m = **member;
    std::string name = tidy_tar_path(to_valid_utf8(m.path));
    if (m.type == '0') {
      // A later member of the same name replaces the earlier one, as it would when unpacked.
      index[name] = ImageMemberAt{m.data_at, m.size};
    } else if ((m.type == '1' || m.type == '2') && !m.link.empty()) {
      links.push_back(LinkRecord{std::move(name), to_valid_utf8(m.link), m.type == '1'});
    }
  }
  // Done after the pass, since a target may stand behind its link in the archive. A real member
  // keeps its name against a link, and of two links with one name the first counts.
  for (const LinkRecord& link : links) {
    auto target = index.find(link_destination(link));
    if (target != index.end() && !index.contains(link.name)) index.emplace(link.name, target->second);
  }
  IndexedImageArchive out;
  out.has_manifest = index.contains("manifest.json");
  out.has_oci_layout = index.contains("oci-layout");
  if (!out.has_manifest && !out.has_oci_layout) return std::nullopt;
  out.source.kind = ImageSource::Kind::Archive;
  out.source.index = std::move(index);
  return out;
}

Result<std::optional<IndexedImageArchive>> index_image_archive(const fs::path& path) {
  // Only a regular file can hold an image, and only one is opened: opening a
  // pipe named like a tar would wait for a writer, and its opening and
  // closing would cut into the stream a later reader takes from the writer.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return Error::os(errno, path.string());
  if (!S_ISREG(st.st_mode)) return std::optional<IndexedImageArchive>{};
  StoppableFile file = TRY(open_stoppable_file(path.string()));
  // Asked again of the opened file, since the path may name another one by now; the size comes
  // from this answer.
  if (::fstat(file.fd(), &st) != 0) return Error::os(errno, path.string());
  if (!S_ISREG(st.st_mode)) return std::optional<IndexedImageArchive>{};
  const auto total = static_cast<std::uint64_t>(st.st_size);
  FileStretch stream(std::move(file), total);
  auto indexed = index_image_tar(stream, total);
  if (indexed) indexed->source.path = path;
  return indexed;
}

Error image_broken(Message why) {
  return Error::io(IoKind::InvalidInput, Message("container_image.broken", {message_arg("why", std::move(why))}));
}

Error image_member_missing(const std::string& name) {
  return image_broken(Message("container_image.missing", {{"name", name}}));
}

// The stream covers just the member, and its length is fixed at opening: a file cut short
// afterwards ends in an error.
Result<std::unique_ptr<ByteStream>> open_image_member(const ImageSource& source, const std::string& name) {
  if (source.kind == ImageSource::Kind::Folder) {
    const fs::path file = source.path / name;
    struct stat st {};
    if (!regular_at(file, st)) return image_member_missing(name);
    StoppableFile opened = TRY(open_stoppable_file(file.string()));
    return std::unique_ptr<ByteStream>(std::make_unique<FileStretch>(std::move(opened), static_cast<std::uint64_t>(st.st_size)));
  }
  auto at = source.index.find(name);
  if (at == source.index.end()) return image_member_missing(name);
  StoppableFile opened = TRY(open_stoppable_file(source.path.string()));
  // The offset recorded by the index counts from the start of the tar, where the indexing stream
  // began.
  if (::lseek(opened.fd(), static_cast<off_t>(at->second.offset), SEEK_SET) < 0) return Error::os(errno, source.path.string());
  return std::unique_ptr<ByteStream>(std::make_unique<FileStretch>(std::move(opened), at->second.size));
}

std::optional<std::uint64_t> image_member_size(const ImageSource& source, const std::string& name) {
  if (source.kind == ImageSource::Kind::Folder) {
    struct stat st {};
    if (!regular_at(source.path / name, st)) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
  }
  auto at = source.index.find(name);
  if (at == source.index.end()) return std::nullopt;
  return at->second.size;
}

Result<nlohmann::json> read_image_json(const ImageSource& source, const std::string& name) {
  auto stream = TRY(open_image_member(source, name));
  // Room for the member as large as it says it is, up to one byte past the
  // limit (which shows a member over it), not 4 MiB for every small file.
  const std::uint64_t room = std::min(image_member_size(source, name).value_or(kImageJsonLimit), kImageJsonLimit) + 1;
  // A member of 500 bytes gets room for 501; one over the limit gets the limit plus one, which is
  // enough to be noticed below.
  std::string bytes(static_cast<std::size_t>(room), '\0');
  const std::size_t got = TRY(read_fully(*stream, std::span(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size())));
  if (got > kImageJsonLimit) return image_broken(Message("container_image.too_large", {{"name", name}}));
  // Cuts off the unused zero bytes, which the parser would reject as text after the document.
  bytes.resize(got);
  // The parser throws; callers here get an Error instead.
  try {
    return nlohmann::json::parse(bytes);
  } catch (const nlohmann::json::exception& e) {
    // The reader's own words on where the document goes wrong.
    return image_broken(Message("container_image.bad_json", {{"name", name}, message_arg("error", Message::as_is(e.what()))}));
  }
}

}  // namespace quendral

/*
 * Opens a tar of any supported compression as one stream of unpacked bytes, from its start or from
 * a saved access point. A first pass may carry a recorder that gathers points where decoding can
 * start again. A later restart seeks to a point's compressed offset and sets up a decoder there.
 * The file is moved from step to step, so the stream that comes back owns it.
 */
#include "core/archive/archive_reader.h"

#include <unistd.h>

#include <algorithm>

#include "core/archive/bzip2_reader.h"
#include "core/archive/gzip_reader.h"
#include "core/archive/input_buffer.h"
#include "core/archive/stream_decoders.h"
#include "core/base/try.h"
#include "core/platform/regular_file.h"

namespace quendral {

namespace {

// Passes the bytes of an uncompressed tar through unchanged, so that callers need not treat it
// apart from the compressed kinds.
class PlainStream final : public ByteStream {
 public:
  explicit PlainStream(InputBuffer input) : input_(std::move(input)) {}
  Result<std::size_t> read(std::span<std::uint8_t> out) override {
    // With no more input the read gives 0, which means the end. Otherwise it may give less than
    // asked for: with 100 bytes pending and room for 512 it returns 100, so callers must loop.
    if (!TRY(input_.ensure())) return std::size_t{0};
    auto in = input_.pending();
    const std::size_t n = std::min(in.size(), out.size());
    std::copy_n(in.begin(), n, out.begin());
    // Taken after the copy, since `in` looks into the buffer's own bytes.
    input_.take(n);
    return n;
  }

 private:
  InputBuffer input_;
};

}  // namespace

Error not_an_archive(const std::filesystem::path& path) {
  return Error::io(IoKind::InvalidInput, Message("archive.not_readable", {{"path", path.string()}}));
}

// For gzip and bzip2 the spacing is 4 << 20, or 4194304, and the first point is due after that
// same distance; 1024 points so far apart span 4 GiB. Zstd gets a limit and keeps the default
// spacing. The other kinds get null, which means that no points are gathered.
std::shared_ptr<AccessPointRecorder> recorder_for(ArchiveKind kind) {
  auto r = std::make_shared<AccessPointRecorder>();
  switch (kind) {
    case ArchiveKind::TarGz:
    case ArchiveKind::TarBz2:
      r->spacing = r->next_due = 4u << 20;
      r->limit = 1024;
      return r;
    case ArchiveKind::TarZst:
      r->limit = 65536;
      return r;
    default:
      return nullptr;
  }
}

Result<std::unique_ptr<ByteStream>> open_archive_reader(const std::filesystem::path& path, ArchiveKind kind,
                                                        std::shared_ptr<AccessPointRecorder> recorder) {
  // Other kinds are turned away first, so the default case below can take what is left for a plain
  // tar.
  if (!is_tar_family(kind)) return not_an_archive(path);
  StoppableFile file = TRY(open_stream_file(path.string()));
  // With a recorder, the bzip2 reader takes the file itself, so this must come before the file is
  // moved into the input buffer.
  if (kind == ArchiveKind::TarBz2 && recorder)
    return std::unique_ptr<ByteStream>(TRY(SeekableBzip2Reader::create(std::move(file), std::move(recorder))));
  InputBuffer input(std::move(file));
  switch (kind) {
    case ArchiveKind::TarGz:
      return std::unique_ptr<ByteStream>(TRY(SeekableGzipReader::create(std::move(input), std::move(recorder))));
    case ArchiveKind::TarBz2:
      return bzip2_stream(std::move(input));
    case ArchiveKind::TarXz:
      return xz_stream(std::move(input));
    case ArchiveKind::TarZst:
      return zstd_stream(std::move(input), std::move(recorder));
    default:
      return std::unique_ptr<ByteStream>(std::make_unique<PlainStream>(std::move(input)));
  }
}

Result<std::unique_ptr<ByteStream>> restart_archive_reader(const std::filesystem::path& path, ArchiveKind kind,
                                                           const AccessPoint& point) {
  StoppableFile file = TRY(open_stoppable_file(path.string()));
  // The file must stand at the point's offset before a decoder or a buffer takes it over.
  if (::lseek(file.fd(), static_cast<off_t>(point.compressed), SEEK_SET) < 0) return Error::os(errno, path.string());
  if (kind == ArchiveKind::TarBz2) return restart_bzip2(std::move(file), point);
  // The buffer is told the offset that the file was just moved to, so the two agree.
  InputBuffer input(std::move(file), point.compressed);
  // Plain and xz tars end in the error here; recorder_for gives those kinds no recorder either.
  switch (kind) {
    case ArchiveKind::TarGz:
      return std::unique_ptr<ByteStream>(TRY(SeekableGzipReader::restart(std::move(input), point)));
    case ArchiveKind::TarZst:
      return zstd_stream(std::move(input), nullptr, point.decompressed);
    default:
      return not_an_archive(path);
  }
}

}  // namespace quendral

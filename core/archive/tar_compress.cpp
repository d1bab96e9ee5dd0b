/*
 * Copies the plain tar in pieces of up to 8 KiB into a compressing sink over the new file, then
 * finishes the sink and closes the file, stopping at the first error.
 */
#include "core/archive/tar_compress.h"

#include <unistd.h>

#include <array>
#include <cerrno>

#include "core/archive/archive_write.h"
#include "core/archive/compressed_sink.h"
#include "core/base/owned_fd.h"
#include "core/base/stoppable_reader.h"
#include "core/base/try.h"
#include "core/platform/regular_file.h"

namespace quendral {

Status compress_tar_file(const std::filesystem::path& plain_tar, const std::filesystem::path& temp, ArchiveKind kind,
                         bool existed) {
  StoppableReader reader(TRY(open_stoppable_file(plain_tar.string())), 8192);
  OwnedFd fd(TRY(create_archive_file(temp, existed)));
  auto sink = TRY(compressed_sink(fd.get(), kind));
  std::array<std::uint8_t, 8192> buffer{};
  for (;;) {
    const std::size_t n = TRY(stoppable_read(reader, buffer));
    if (n == 0) break;
    TRY(sink->write(std::span(buffer.data(), n)));
  }
  TRY(sink->finish());
  // The sink was made on the bare descriptor, so it is destroyed before that closes.
  sink.reset();
  // A delayed write error may show only at close.
  if (const int e = fd.close(); e != 0) return Error::os(e, temp.string());
  return {};
}

}  // namespace quendral

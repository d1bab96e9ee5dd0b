/*
 * Adapts a zip member reader to the ByteStream interface. open_zip_member takes the archive's size
 * from fstat, then opens the reader inside the new stream before handing it out, because read goes
 * straight through reader_ and would find it null otherwise.
 */
#include "core/archive/zip_member_stream.h"

#include <sys/stat.h>

#include <cerrno>

#include "core/base/try.h"

namespace quendral {

namespace {

class ZipMemberStream final : public ByteStream {
 public:
  ZipMemberStream(int fd, std::uint64_t size) : source_(fd, size) {}
  Status open(const ZipMember& member) {
    reader_ = TRY(open_zip_member_reader(source_, member, ZipMemberCheck::crc));
    return {};
  }
  Result<std::size_t> read(std::span<std::uint8_t> out) override { return reader_->read(out); }

 private:
  // Declared before reader_, so it is destroyed after the reader that was opened on it.
  ZipFileSource source_;
  std::unique_ptr<ZipMemberReader> reader_;
};

}  // namespace

Result<std::unique_ptr<ByteStream>> open_zip_member(int fd, const ZipMember& member) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return Error::os(errno, "zip");
  auto stream = std::make_unique<ZipMemberStream>(fd, static_cast<std::uint64_t>(st.st_size));
  TRY(stream->open(member));
  return std::unique_ptr<ByteStream>(std::move(stream));
}

}  // namespace quendral

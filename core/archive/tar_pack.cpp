// Writing new tar-family archives: ustar headers (a pax record for a name
// or size that does not fit), through the compressor of the kind.

#include "core/archive/tar_pack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "core/archive/compressed_sink.h"
#include "core/base/stop.h"
#include "core/fs/copy_engine.h"
#include "core/base/try.h"
#include "core/places/place_services.h"
#include "core/fs/temp_registry.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

// Sets apart temporary names made by one process, also on several threads at once; the process id
// in the name does it between processes.
std::atomic<std::uint64_t> g_pack_counter{0};

// Digits are filled from the last to the first, so 0644 in a width of 8 becomes "0000644" and a
// NUL. Higher digits that do not fit are dropped without an error, so callers keep the value in
// range.
void put_octal(std::array<std::uint8_t, 512>& h, std::size_t at, std::size_t width, std::uint64_t value) {
  // width - 1 digits and a NUL.
  for (std::size_t i = width - 1; i-- > 0;) {
    h[at + i] = static_cast<std::uint8_t>('0' + (value & 7));
    value >>= 3;
  }
  h[at + width - 1] = 0;
}

// "<length> <key>=<value>\n", the length counting itself.
std::string pax_record(std::string_view key, std::string_view value) {
  const std::size_t body = 1 + key.size() + 1 + value.size() + 1;
  // Counting its own digits can lengthen the number, so it is recomputed until it agrees. For
  // "path" and a 101-byte name body is 108: the first try, 109, gives 3 + 108 = 111, which then
  // holds.
  std::size_t len = body + 1;
  while (std::to_string(len).size() + body != len) len = std::to_string(len).size() + body;
  return std::to_string(len) + " " + std::string(key) + "=" + std::string(value) + "\n";
}

// Each member takes header, then data adding up to the announced size, then pad with that same
// size; end comes once, after the last member. The sink is borrowed and must outlive the writer.
class TarWriter {
 public:
  explicit TarWriter(CompressedSink& sink) : sink_(sink) {}

  Status header(const std::string& name, char type, std::uint32_t mode, std::uint64_t size, std::int64_t mtime) {
    // Eleven octal digits, all that the 12-byte field holds beside its NUL: 8 GiB less one byte. A
    // larger size is whole in the pax record and capped in the header.
    constexpr std::uint64_t kOctalLimit = 077777777777ull;
    std::string pax;
    if (name.size() > 100) pax += pax_record("path", name);
    if (size > kOctalLimit) pax += pax_record("size", std::to_string(size));
    if (!pax.empty()) {
      TRY(block("././@PaxHeader", 'x', 0644, pax.size(), mtime));
      TRY(data(std::span(reinterpret_cast<const std::uint8_t*>(pax.data()), pax.size())));
      TRY(pad(pax.size()));
    }
    return block(name.substr(0, 100), type, mode, std::min(size, kOctalLimit), mtime);
  }
  Status data(std::span<const std::uint8_t> bytes) { return sink_.write(bytes); }
  Status pad(std::uint64_t size) {
    static const std::array<std::uint8_t, 512> kZeros{};
    // The outer modulo matters for full blocks: 1000 bytes need 24 more, 1024 need 0 and not 512.
    const std::size_t n = static_cast<std::size_t>((512 - size % 512) % 512);
    return sink_.write(std::span(kZeros.data(), n));
  }
  Status end() {
    static const std::array<std::uint8_t, 1024> kZeros{};
    TRY(sink_.write(kZeros));
    return sink_.finish();
  }

 private:
  Status block(const std::string& name, char type, std::uint32_t mode, std::uint64_t size, std::int64_t mtime) {
    std::array<std::uint8_t, 512> h{};
    std::memcpy(h.data(), name.data(), std::min<std::size_t>(name.size(), 100));
    put_octal(h, 100, 8, mode & 07777);
    put_octal(h, 108, 8, 0);
    put_octal(h, 116, 8, 0);
    put_octal(h, 124, 12, size);
    put_octal(h, 136, 12, mtime > 0 ? static_cast<std::uint64_t>(mtime) : 0);
    h[156] = static_cast<std::uint8_t>(type);
    // The literal is in two pieces because "\000" in one would be read as a single octal escape.
    std::memcpy(h.data() + 257, "ustar\0" "00", 8);
    // The sum counts its own field as spaces, so this comes after the other fields are set and
    // before the summing. At most 512 * 255 = 130560, it fits the six octal digits written below.
    std::memset(h.data() + 148, ' ', 8);
    unsigned sum = 0;
    for (std::uint8_t b : h) sum += b;
    put_octal(h, 148, 7, sum);
    h[155] = ' ';
    return sink_.write(h);
  }
  CompressedSink& sink_;
};

Status write_member(TarWriter& writer, const OpItem& member) {
  TRY(check_stop());
  if (!member.source) {
    std::string name = member.name;
    if (name.empty() || name.back() != '/') name += '/';
    return writer.header(name, '5', 0755, 0, std::time(nullptr));
  }
  const fs::path& source = *member.source;
  // O_NONBLOCK keeps the open from waiting on a FIFO without a writer, and O_NOFOLLOW refuses a
  // symbolic link. The type is then checked on the descriptor, so the file checked is the file
  // read.
  int fd = ::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return Error::os(errno, source.string());
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return Error::os(errno, source.string());
  if (!S_ISREG(st.st_mode)) return fs_error(IoKind::Other, Message("err.special_file", {{"path", source.string()}}));
  const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
  TRY(writer.header(member.name, '0', st.st_mode & 07777, size, st.st_mtim.tv_sec));
  std::vector<std::uint8_t> buffer(kCopyChunk);
  // Counts down from the size in the header, so a file that grows while it is read is cut there.
  std::uint64_t left = size;
  while (left > 0) {
    TRY(check_stop());
    ssize_t n = ::read(fd, buffer.data(), static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), left)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error::os(errno, source.string());
    if (n == 0) {
      // The file shrank meanwhile: zeros keep the header's size true.
      std::fill(buffer.begin(), buffer.end(), 0);
      n = static_cast<ssize_t>(std::min<std::uint64_t>(buffer.size(), left));
    }
    TRY(writer.data(std::span(buffer.data(), static_cast<std::size_t>(n))));
    left -= static_cast<std::uint64_t>(n);
  }
  return writer.pad(size);
}

}  // namespace

Status write_tar_archive(const fs::path& archive, ArchiveKind kind, const std::vector<OpItem>& members) {
  struct stat existing {};
  // lstat also finds a dangling link. This check only spares the packing; an item that appears
  // later is caught by the rename.
  if (::lstat(archive.c_str(), &existing) == 0) return err_exists(archive);
  fs::path folder = archive.parent_path();
  if (folder.empty()) folder = ".";
  register_temp_folder(folder);
  const fs::path temp = folder / ("." + archive.filename().native() + "-" + std::to_string(g_pack_counter++) + "." +
                                  std::to_string(::getpid()) + ".quendral-tmp");
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return Error::os(errno, temp.string());

  // The sink is gone when the lambda returns, before fd is closed. The fsync comes before the
  // rename, so that the final name is not given to data still waiting to be written.
  Status written = [&]() -> Status {
    auto sink = TRY(compressed_sink(fd, kind));
    TarWriter writer(*sink);
    for (const OpItem& member : members) TRY(write_member(writer, member));
    TRY(writer.end());
    if (::fsync(fd) != 0) return Error::os(errno, temp.string());
    return {};
  }();
  ::close(fd);
  if (written) {
    written = rename_no_replace(temp, archive);
    if (!written && io_kind_of(written.error()) == IoKind::AlreadyExists) written = err_exists(archive);
  }
  if (!written) ::unlink(temp.c_str());
  return written;
}

}  // namespace quendral

// Writing a new archive: the kind's writer, and for the tar family its
// first stage, the plain tar beside the archive.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>

#include "core/archive/archive_reader.h"
#include "core/archive/archive_write.h"
#include "core/archive/listing_memory.h"
#include "core/archive/sevenz_writer.h"
#include "core/archive/stream_end_checks.h"
#include "core/archive/tar_compress.h"
#include "core/archive/tar_name_bytes.h"
#include "core/archive/tar_reader.h"
#include "core/archive/tar_writer.h"
#include "core/archive/zip_writer.h"
#include "core/base/owned_fd.h"
#include "core/base/stop.h"
#include "core/base/stoppable_reader.h"
#include "core/base/try.h"
#include "core/base/utf8.h"
#include "core/platform/regular_file.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

char tar_type_of(mode_t mode) {
  if (S_ISDIR(mode)) return '5';
  if (S_ISLNK(mode)) return '2';
  if (S_ISCHR(mode)) return '3';
  if (S_ISBLK(mode)) return '4';
  if (S_ISFIFO(mode)) return '6';
  return '0';
}

std::uint64_t tar_time(std::int64_t seconds) { return seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0; }

// The "./" pieces a stored tar name begins with ("./" for "././x").
std::string_view dot_prefix_of(std::string_view stored) {
  std::size_t at = 0;
  while (stored.compare(at, 2, "./") == 0) at += 2;
  return stored.substr(0, at);
}

// The name a kept member is written under: its own bytes when the rule
// leaves it as it is listed ("./x" stays "./x", a name that is no UTF-8
// stays as it was), else the new name behind the member's own "./"
// prefix; a folder keeps its "/".
std::string stored_member_name(const std::string& stored, const std::string& listed, const std::string& renamed,
                               bool folder) {
  if (renamed == listed) return stored;
  if (renamed.empty()) return renamed;
  std::string name = std::string(dot_prefix_of(stored)) + renamed;
  if (folder && stored.ends_with('/') && !name.ends_with('/')) name.push_back('/');
  return name;
}

bool tar_type_has_data(char t) { return t != '1' && t != '2' && t != '3' && t != '4' && t != '5' && t != '6'; }

// Copies the data of the member the reader stands on, and its padding.
Status copy_member_data(TarReader& reader, TarWriter& out) {
  std::array<std::uint8_t, 8192> buffer{};
  std::uint64_t copied = 0;
  for (;;) {
    const std::size_t n = TRY(reader.read_data(buffer));
    if (n == 0) break;
    TRY(out.data(std::span(buffer.data(), n)));
    copied += n;
  }
  return out.pad(copied);
}

// Copies the data of the old archive's member listed as `listed` (the first
// one of that name that holds data) to `out`, read again from the start of
// the archive; false when the archive holds no such member.
Result<bool> copy_data_again(const ArchiveWrite& w, const ListedNames& names, const std::string& listed,
                             TarWriter& out) {
  auto stream = TRY(open_archive_reader(w.archive, w.kind, nullptr));
  TarReader reader(*stream);
  TarMember member;
  std::string storage;
  while (TRY(reader.next(member))) {
    if (!tar_type_has_data(member.type) || names.of(tidy_tar_path(member.path), storage) != listed) continue;
    TRY(copy_member_data(reader, out));
    return true;
  }
  return false;
}

// The old archive's members the rule keeps: their headers as they were,
// under the new name, and their data.
// A hard link follows the member it names: to its new name, and when that
// member is dropped, the first link kept takes its data, as a file of the
// link's own name, and the links after it name that file.
// `dotted` tells whether every member kept begins with "./" (a tar made of
// a folder's contents, "tar cf t.tar -C src ."); the items added then
// begin with it too, as their siblings do.
Status carry_over_tar(const ArchiveWrite& w, TarWriter& out, bool& dotted) {
  bool any = false;
  dotted = true;
  auto stream = TRY(open_archive_reader(w.archive, w.kind, nullptr));
  TarReader reader(*stream);
  // Members are told apart by the names the panel lists them by: two whose
  // names differ only in bytes that are no UTF-8 are two rows there.
  const ListedNames names = listed_names_of(w.archive);
  std::string storage;
  // The dropped members that held data, by their listed names, with their
  // sizes; and the name a kept link took such a member's data under.
  std::map<std::string, std::uint64_t> dropped;
  std::map<std::string, std::string> taken_over;
  for (;;) {
    auto member = TRY(reader.next());
    if (!member) {
      dotted = dotted && any;
      // The old data's own check, past the tar's end, must hold: a member
      // that no longer matches it is not written again under a new one.
      if (w.kind != ArchiveKind::Tar) return meet_end_checks(*stream);
      return {};
    }
    const std::string listed = names.of(tidy_tar_path(member->path), storage);
    std::optional<std::string> renamed = w.rename(listed);
    const char t = member->type;
    const bool has_data = tar_type_has_data(t);
    if (!renamed) {
      if (has_data) dropped.try_emplace(listed, member->size);
      continue;
    }
    const std::string name = stored_member_name(member->path, listed, *renamed, member->type == '5');
    if (name.empty() || name == "/") continue;
    any = true;
    dotted = dotted && name.starts_with("./");
    TarHeader header = member->header;
    std::string link = member->link;
    if (t == '1') {
      const std::string target = names.of(tidy_tar_path(member->link), storage);
      if (auto took = taken_over.find(target); took != taken_over.end()) {
        link = took->second;
      } else if (auto gone = dropped.find(target); gone != dropped.end()) {
        // A file now: no link name stays in its header.
        header[156] = '0';
        std::memset(header.data() + 157, 0, 100);
        put_tar_number(header.data() + 124, 12, gone->second);
        TRY(out.header(header, name, {}));
        if (TRY(copy_data_again(w, names, target, out))) {
          taken_over.emplace(target, name);
          continue;
        }
        return Error::io(IoKind::Other, Message("archive.link_data_missing", {{"name", listed}, {"target", target}}));
      } else if (std::optional<std::string> moved = w.rename(target); moved && *moved != target) {
        link = stored_member_name(member->link, target, *moved, false);
      }
    }
    // A size written in a pax record (too large for the field) goes into
    // the field in base-256: the pax record is not copied.
    if (has_data) put_tar_number(header.data() + 124, 12, member->size);
    TRY(out.header(header, name, link));
    if (!has_data) continue;
    TRY(copy_member_data(reader, out));
  }
}

// A file item: its status (links followed) in the header, then exactly the
// header's size of bytes. A file that shrank meanwhile fails the write.
Status add_tar_file(TarWriter& out, const PackItem& item, const std::string& name) {
  const fs::path& source = *item.source;
  StoppableFile file = TRY(open_stoppable_file(source.string()));
  struct stat st {};
  if (::fstat(file.fd(), &st) != 0) return Error::os(errno, source.string());
  const bool regular = S_ISREG(st.st_mode);
  const std::uint64_t size = regular ? static_cast<std::uint64_t>(st.st_size) : 0;
  TRY(out.header(gnu_tar_header(tar_type_of(st.st_mode), st.st_mode, st.st_uid, st.st_gid, size,
                                tar_time(st.st_mtim.tv_sec)),
                 name, {}));
  StoppableReader reader(std::move(file), 8192);
  std::array<std::uint8_t, 8192> buffer{};
  std::uint64_t left = size;
  while (left > 0) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), left));
    const std::size_t n = TRY(stoppable_read(reader, std::span(buffer.data(), want)));
    if (n == 0)
      return Error::io(IoKind::Other, Message("archive.source_shrank", {{"path", source.string()}}));
    TRY(out.data(std::span(buffer.data(), n)));
    left -= n;
  }
  return out.pad(size);
}

Status write_tar_stage(const ArchiveWrite& w) {
  OwnedFd fd(TRY(create_archive_file(w.tar_stage, true)));
  BufferedFileWriter buffered(fd.get());
  TarWriter out(buffered);
  bool dotted = false;
  if (w.existed && w.rename) TRY(carry_over_tar(w, out, dotted));
  for (const PackItem& item : w.items) {
    TRY(check_stop());
    const std::string name = dotted ? "./" + item.name : item.name;
    if (item.source) {
      TRY(add_tar_file(out, item, name));
    } else {
      const std::time_t now = std::time(nullptr);
      TRY(out.header(gnu_tar_header('5', 0755, 0, 0, 0, tar_time(now)), name, {}));
    }
  }
  TRY(out.finish());
  if (const int e = fd.close(); e != 0) return Error::os(e, w.tar_stage.string());
  return {};
}

}  // namespace

Result<int> create_archive_file(const fs::path& path, bool existed) {
  ::unlink(path.c_str());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, existed ? 0600 : 0666);
  if (fd < 0) return Error::os(errno, path.string());
  return fd;
}

Result<bool> write_archive(const ArchiveWrite& w) {
  switch (w.kind) {
    case ArchiveKind::Zip:
      return write_zip_archive(w);
    case ArchiveKind::SevenZ:
      return write_7z_archive(w);
    case ArchiveKind::Tar:
    case ArchiveKind::TarGz:
    case ArchiveKind::TarBz2:
    case ArchiveKind::TarXz:
    case ArchiveKind::TarZst: {
      Status written = write_tar_stage(w);
      if (written) written = compress_tar_file(w.tar_stage, w.temp, w.kind, w.existed);
      ::unlink(w.tar_stage.c_str());
      if (!written) return std::move(written).error();
      return false;
    }
    default:
      return Error::io(IoKind::InvalidInput, Message("archive.not_readable", {{"path", w.archive.string()}}));
  }
}

}  // namespace quendral

#include "core/extract/zip_package.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "core/extract/capped_file.h"
#include "core/extract/loaded_minizip.h"

namespace quendral {

struct ZipPackage::State {
  const MinizipLibrary* lib = nullptr;
  CappedFile file;
  bool file_error = false;
  unzFile zip = nullptr;
  std::size_t open_member = SIZE_MAX;  // the member being read, if any
  std::uint64_t generation = 0;        // grows each time a member is opened
};

namespace {

using State = ZipPackage::State;

// minizip's file functions over the CappedFile: the "path" it is given is
// the state itself.
voidpf zip_open(voidpf, const void* path, int) { return const_cast<void*>(path); }

uLong zip_read(voidpf, voidpf stream, void* buffer, uLong size) {
  State& s = *static_cast<State*>(stream);
  std::size_t done = 0;
  while (done < size) {
    Result<std::size_t> got = capped_file_read(s.file, static_cast<char*>(buffer) + done, size - done);
    if (!got) {
      if (is_interrupted(got.error())) continue;
      s.file_error = true;
      break;
    }
    if (*got == 0) break;
    done += *got;
  }
  return static_cast<uLong>(done);
}

uLong zip_write(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T zip_tell(voidpf, voidpf stream) {
  Result<std::uint64_t> at = capped_file_seek(static_cast<State*>(stream)->file, 0, SEEK_CUR);
  return at ? *at : static_cast<ZPOS64_T>(-1);
}

long zip_seek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  const int whence = origin == ZLIB_FILEFUNC_SEEK_SET ? SEEK_SET : origin == ZLIB_FILEFUNC_SEEK_END ? SEEK_END : SEEK_CUR;
  if (offset > static_cast<ZPOS64_T>(std::numeric_limits<std::int64_t>::max())) return -1;
  return capped_file_seek(static_cast<State*>(stream)->file, static_cast<std::int64_t>(offset), whence) ? 0 : -1;
}

int zip_close(voidpf, voidpf) { return 0; }
int zip_error(voidpf, voidpf stream) { return static_cast<State*>(stream)->file_error ? 1 : 0; }

Error zip_failure(const char* what) { return Error::io(IoKind::InvalidInput, what); }

}  // namespace

// The decompressed bytes of the package's open member.
class ZipMemberReader final : public ByteReader {
 public:
  ZipMemberReader(State& state, std::size_t index) : s_(state), index_(index), generation_(state.generation) {}
  ~ZipMemberReader() override {
    if (current()) close();
  }

  Result<std::size_t> read(char* buffer, std::size_t size) override {
    if (!current()) return std::size_t{0};
    const unsigned want = static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30));
    const int got = s_.lib->unzReadCurrentFile(s_.zip, buffer, want);
    if (got > 0) return static_cast<std::size_t>(got);
    if (got < 0) {
      close();
      return zip_failure(s_.file_error ? kReadPastBudget : "damaged member");
    }
    // The end: the CRC is checked when the member is closed.
    if (close() == UNZ_CRCERROR) return zip_failure("member CRC does not match");
    return std::size_t{0};
  }

 private:
  bool current() const { return s_.open_member == index_ && s_.generation == generation_; }
  int close() {
    s_.open_member = SIZE_MAX;
    return s_.lib->unzCloseCurrentFile(s_.zip);
  }

  State& s_;
  std::size_t index_;
  std::uint64_t generation_;
};

ZipPackage::ZipPackage(std::unique_ptr<State> state) : state_(std::move(state)) {}

ZipPackage::~ZipPackage() {
  if (state_->zip != nullptr) state_->lib->unzClose(state_->zip);
}

std::optional<std::size_t> ZipPackage::find(std::string_view name) const {
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].name == name) return i;
  return std::nullopt;
}

std::uint64_t ZipPackage::remaining() const { return state_->file.remaining; }

Result<std::unique_ptr<ByteReader>> ZipPackage::open_member(std::size_t index) {
  State& s = *state_;
  if (index >= entries_.size()) return zip_failure("no such member");
  const ZipEntry& entry = entries_[index];
  if (entry.encrypted) return zip_failure("encrypted member");
  if (s.open_member != SIZE_MAX) {
    s.lib->unzCloseCurrentFile(s.zip);
    s.open_member = SIZE_MAX;
  }
  unz64_file_pos pos{entry.directory_pos, entry.number};
  if (s.lib->unzGoToFilePos64(s.zip, &pos) != UNZ_OK) return zip_failure(s.file_error ? kReadPastBudget : "bad directory");
  if (s.lib->unzOpenCurrentFile(s.zip) != UNZ_OK) return zip_failure(s.file_error ? kReadPastBudget : "bad member");
  s.open_member = index;
  ++s.generation;
  return std::unique_ptr<ByteReader>(std::make_unique<ZipMemberReader>(s, index));
}

std::unique_ptr<ZipPackage> open_zip_capped(const std::string& path, std::uint64_t largest_size) {
  const MinizipLibrary* lib = minizip_library();
  if (lib == nullptr) return nullptr;
  std::optional<RegularFile> file = open_regular_file(path);
  if (!file || file->size() > largest_size) return nullptr;
  const std::uint64_t budget = capped_file_budget(file->size());
  auto state = std::make_unique<State>(State{lib, CappedFile{std::move(*file), budget}});
  zlib_filefunc64_def functions{zip_open, zip_read, zip_write, zip_tell, zip_seek, zip_close, zip_error, nullptr};
  state->zip = lib->unzOpen2_64(state.get(), &functions);
  if (state->zip == nullptr) return nullptr;
  std::unique_ptr<ZipPackage> package(new ZipPackage(std::move(state)));
  State& s = *package->state_;

  // One pass over the central directory.
  std::string name(65536, '\0');
  for (int rc = lib->unzGoToFirstFile(s.zip); rc == UNZ_OK; rc = lib->unzGoToNextFile(s.zip)) {
    unz_file_info64 info{};
    if (lib->unzGetCurrentFileInfo64(s.zip, &info, name.data(), name.size(), nullptr, 0, nullptr, 0) != UNZ_OK) break;
    unz64_file_pos pos{};
    if (lib->unzGetFilePos64(s.zip, &pos) != UNZ_OK) break;
    ZipEntry entry;
    entry.name.assign(name.data(), std::min<std::size_t>(info.size_filename, name.size()));
    entry.compressed_size = info.compressed_size;
    entry.size = info.uncompressed_size;
    entry.utf8_name = (info.flag & (1u << 11)) != 0;
    entry.encrypted = (info.flag & 1u) != 0;
    entry.directory_pos = pos.pos_in_zip_directory;
    entry.number = pos.num_of_file;
    package->entries_.push_back(std::move(entry));
  }
  if (s.file_error) return nullptr;
  return package;
}

}  // namespace quendral

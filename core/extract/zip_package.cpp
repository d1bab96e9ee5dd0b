/*
 * Opens a ZIP archive within a size limit, lists its entries and hands out readers for single
 * members. The archive's bytes, directory and members alike, are read through one budgeted source
 * kept in a heap-allocated state. Readers hold a reference to that state, so they must not outlive
 * the package. The state also records which member is open, and a reader that is no longer the
 * current one reports the end of data.
 */
#include "core/extract/zip_package.h"

#include <cstdio>
#include <span>

#include "core/base/try.h"
#include "core/extract/capped_file.h"
#include "core/zip/zip_directory.h"
#include "core/zip/zip_member_reader.h"
#include "core/zip/zip_member_whole.h"

namespace quendral {

// The package file as a zip source: every read is paid from its budget.
class CappedZipSource final : public ZipSource {
 public:
  CappedZipSource(CappedFile file, std::uint64_t size) : file_(std::move(file)), size_(size) {}
  std::uint64_t size() const override { return size_; }
  // Fills `out` as far as the file allows; a count below its size means the data ended early. An
  // interrupted read is retried, while another error discards the bytes counted so far.
  Result<std::size_t> read_at(std::uint64_t offset, std::span<std::uint8_t> out) override {
    if (offset >= size_ || out.empty()) return std::size_t{0};
    TRY(capped_file_seek(file_, static_cast<std::int64_t>(offset), SEEK_SET));
    std::size_t done = 0;
    while (done < out.size()) {
      Result<std::size_t> got = capped_file_read(file_, reinterpret_cast<char*>(out.data()) + done, out.size() - done);
      if (!got) {
        if (is_interrupted(got.error())) continue;
        return got.error();
      }
      if (*got == 0) break;
      done += *got;
    }
    return done;
  }
  std::uint64_t remaining() const { return file_.remaining; }

 private:
  CappedFile file_;
  std::uint64_t size_;
};

namespace {

Error zip_failure(const char* what) { return Error::io(IoKind::InvalidInput, what); }

}  // namespace

struct ZipPackage::State {
  CappedZipSource source;
  std::vector<ZipMember> members;      // as the directory lists them
  std::size_t open_member = SIZE_MAX;  // the member being read, if any
  std::uint64_t generation = 0;        // grows each time a member is opened
};

// The decompressed bytes of the package's open member.
class ZipMemberReaderOfPackage final : public ByteReader {
 public:
  ZipMemberReaderOfPackage(ZipPackage::State& state, std::size_t index, std::unique_ptr<ZipMemberReader> reader)
      : s_(state), index_(index), generation_(state.generation), reader_(std::move(reader)) {}

  Result<std::size_t> read(char* buffer, std::size_t size) override {
    if (!current()) return std::size_t{0};
    Result<std::size_t> got = reader_->read(std::span(reinterpret_cast<std::uint8_t*>(buffer), size));
    // The end, a damaged member and a CRC that does not match all end it.
    if (!got || *got == 0) s_.open_member = SIZE_MAX;
    return got;
  }

 private:
  // The index alone is not enough: if member 3 is opened at generation 1 and again at generation
  // 2, the first reader still matches the index but not the generation, so it stops.
  bool current() const { return s_.open_member == index_ && s_.generation == generation_; }

  ZipPackage::State& s_;
  std::size_t index_;
  std::uint64_t generation_;
  std::unique_ptr<ZipMemberReader> reader_;
};

ZipPackage::ZipPackage(std::unique_ptr<State> state) : state_(std::move(state)) {}

// Defined here because destroying the state pointer needs the complete State type.
ZipPackage::~ZipPackage() = default;

std::optional<std::size_t> ZipPackage::find(std::string_view name) const {
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].name == name) return i;
  return std::nullopt;
}

std::uint64_t ZipPackage::remaining() const { return state_->source.remaining(); }

Result<std::unique_ptr<ByteReader>> ZipPackage::open_member(std::size_t index, std::uint64_t most) {
  State& s = *state_;
  if (index >= entries_.size()) return zip_failure("no such member");
  if (entries_[index].encrypted) return zip_failure("encrypted member");
  // Ends the previous reader before the steps that can fail, so a failed open leaves no member
  // open. The two refusals above leave that reader usable.
  s.open_member = SIZE_MAX;
  // A copy, so the located data offset is not written back to the directory's record.
  ZipMember member = s.members[index];
  member.data_at = TRY(zip_member_data_at(s.source, member));
  std::unique_ptr<ZipMemberReader> reader =
      TRY(member.size <= most ? open_zip_member_whole(s.source, member, ZipMemberCheck::crc)
                              : open_zip_member_reader(s.source, member, ZipMemberCheck::crc));
  s.open_member = index;
  // Must come before the reader is built, since its constructor copies the generation.
  ++s.generation;
  return std::unique_ptr<ByteReader>(std::make_unique<ZipMemberReaderOfPackage>(s, index, std::move(reader)));
}

std::unique_ptr<ZipPackage> open_zip_capped(const std::string& path, std::uint64_t largest_size) {
  std::optional<RegularFile> file = open_regular_file(path);
  if (!file || file->size() > largest_size) return nullptr;
  // Taken before the file is moved away below; it sets both the source's end and the budget.
  const std::uint64_t size = file->size();
  auto state = std::make_unique<ZipPackage::State>(ZipPackage::State{
      CappedZipSource(CappedFile{std::move(*file), capped_file_budget(size)}, size), {}, SIZE_MAX, 0});
  Result<std::vector<ZipMember>> members = read_zip_directory_records(state->source, SIZE_MAX);
  if (!members) return nullptr;
  state->members = std::move(*members);
  std::unique_ptr<ZipPackage> package(new ZipPackage(std::move(state)));
  // Entries keep the order of the members, because one index addresses both lists.
  for (const ZipMember& m : package->state_->members) {
    ZipEntry entry;
    entry.name = m.stored_name;
    entry.compressed_size = m.packed;
    entry.size = m.size;
    // Flags of 0x0801, for example, set both this and the encrypted mark.
    entry.utf8_name = (m.flags & (1u << 11)) != 0;
    entry.encrypted = (m.flags & 1u) != 0;
    package->entries_.push_back(std::move(entry));
  }
  return package;
}

}  // namespace quendral

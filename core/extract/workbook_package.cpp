/*
 * Lends out archive members as decompressed streams charged against one shared budget. Opening
 * finds the member by name and fixes its limit from the budget left at that moment; reads pass
 * through a read-ahead buffer; closing drains the member and lowers the budget. Because the charge
 * falls at close, a part opened while another is still open gets a limit that does not count the
 * first one.
 */
#include "core/extract/workbook_package.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/extract/read_decompressed_limited.h"

namespace quendral {
namespace {

constexpr std::size_t kMostCommentParts = 256;

char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
char member_char(char c) { return c == '\\' ? '/' : fold(c); }

class EmptyReader final : public ByteReader {
 public:
  Result<std::size_t> read(char*, std::size_t) override { return std::size_t{0}; }
};

}  // namespace

WorkbookPart::WorkbookPart(WorkbookPackage& package, std::unique_ptr<ByteReader> member, std::uint64_t limit)
    : package_(package), member_(std::move(member)), limit_(limit) {}

WorkbookPart::~WorkbookPart() { close(); }

Result<std::size_t> WorkbookPart::read_member(char* buffer, std::size_t size) {
  if (closed_ || failed_ || taken_ >= limit_) return std::size_t{0};
  // The minimum is taken in 64 bits and never exceeds size, so the cast loses nothing. With limit_
  // 100 and taken_ 90, a request for 64 bytes asks for 10.
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size, limit_ - taken_));
  Result<std::size_t> got = member_->read(buffer, want);
  if (!got) {
    // After an interruption the caller may read again; any other error makes later member reads
    // return 0.
    if (!is_interrupted(got.error())) failed_ = true;
    return got;
  }
  const std::size_t n = std::min(*got, want);
  taken_ += n;
  return n;
}

Result<std::size_t> WorkbookPart::read(char* buffer, std::size_t size) {
  constexpr std::size_t kAhead = 65536;
  // Only a drained buffer is refilled, which keeps the bytes in order. A request of 65,536 or more
  // then skips the copy and reads straight into the caller's memory.
  if (ahead_at_ == ahead_end_) {
    if (size >= kAhead) return read_member(buffer, size);
    if (!ahead_) ahead_ = std::make_unique<char[]>(kAhead);
    Result<std::size_t> got = read_member(ahead_.get(), kAhead);
    if (!got) return got;
    ahead_at_ = 0;
    ahead_end_ = *got;
    if (ahead_end_ == 0) return std::size_t{0};
  }
  const std::size_t n = std::min(size, ahead_end_ - ahead_at_);
  std::memcpy(buffer, ahead_.get() + ahead_at_, n);
  ahead_at_ += n;
  return n;
}

void WorkbookPart::close() {
  if (closed_) return;
  std::array<char, 8192> scrap;
  // Bytes still buffered were counted in taken_ when they were read, so dropping them leaves the
  // charge unchanged.
  ahead_at_ = ahead_end_ = 0;
  while (!failed_ && taken_ < limit_) {
    Result<std::size_t> got = read_member(scrap.data(), scrap.size());
    if (!got) {
      if (is_interrupted(got.error())) continue;
      break;
    }
    if (*got == 0) break;
  }
  // One byte more tells a member that ends exactly at the limit from a longer one. It is read from
  // member_ directly, so it is not charged.
  if (!failed_ && taken_ >= limit_) {
    char one;
    Result<std::size_t> more = member_->read(&one, 1);
    while (!more && is_interrupted(more.error())) more = member_->read(&one, 1);
    past_limit_ = more && *more > 0;
  }
  closed_ = true;
  // With 100 left, two parts open together may each take 80: the first close leaves 20, the second
  // 0, since the minimum keeps the unsigned subtraction from wrapping.
  package_.budget_left -= std::min(package_.budget_left, taken_);
}

std::optional<std::size_t> find_package_member(const ZipPackage& archive, std::string_view name) {
  const std::vector<ZipEntry>& entries = archive.entries();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string& member = entries[i].name;
    if (member.size() != name.size()) continue;
    bool same = true;
    for (std::size_t k = 0; k < name.size() && same; ++k) same = member_char(member[k]) == fold(name[k]);
    if (same) return i;
  }
  return std::nullopt;
}

std::unique_ptr<WorkbookPart> open_workbook_part(WorkbookPackage& package, std::string_view name,
                                                 std::uint64_t most) {
  const std::optional<std::size_t> index = find_package_member(package.archive, name);
  if (!index) return nullptr;
  Result<std::unique_ptr<ByteReader>> member = package.archive.open_member(*index);
  if (!member) return nullptr;
  const std::uint64_t limit = std::min({package.budget_left, package.part_cap, most});
  return std::make_unique<WorkbookPart>(package, std::move(*member), limit);
}

std::optional<std::string> read_workbook_part(WorkbookPackage& package, std::string_view name) {
  std::unique_ptr<WorkbookPart> part = open_workbook_part(package, name, WHOLE_PART_LIMIT);
  if (!part) return std::nullopt;
  std::string bytes;
  // A read error keeps the bytes read before it.
  (void)read_decompressed_limited(*part, part->limit(), bytes);
  // The cut may fall inside a UTF-8 character, so the whole trailing run of non-ASCII bytes goes,
  // complete characters included.
  if (bytes.size() >= part->limit())
    while (!bytes.empty() && static_cast<unsigned char>(bytes.back()) >= 0x80) bytes.pop_back();
  part->close();
  return bytes;
}

void read_workbook_part_with(WorkbookPackage& package, std::optional<std::string_view> name,
                             const std::function<void(ByteReader&)>& parser) {
  std::unique_ptr<WorkbookPart> part = name ? open_workbook_part(package, *name) : nullptr;
  if (!part) {
    EmptyReader empty;
    parser(empty);
    return;
  }
  parser(*part);
  part->close();
}

std::vector<std::string> comment_part_names(const ZipPackage& archive, std::string_view prefix) {
  std::vector<std::string> names;
  for (const ZipEntry& entry : archive.entries()) {
    if (names.size() >= kMostCommentParts) break;
    if (entry.name.size() < prefix.size()) continue;
    bool match = true;
    // The prefix itself is not folded: a capital or "\" in it would match nothing.
    for (std::size_t k = 0; k < prefix.size() && match; ++k) match = member_char(entry.name[k]) == prefix[k];
    if (!match) continue;
    std::string name = entry.name;
    std::replace(name.begin(), name.end(), '\\', '/');
    names.push_back(std::move(name));
  }
  return names;
}

}  // namespace quendral

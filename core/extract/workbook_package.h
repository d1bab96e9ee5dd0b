#pragma once
// A workbook package (Office Open XML or OpenDocument) opened with its read
// budget. Every part is read under one rule: it yields at most
// min(budget_left, part_cap) decompressed bytes; when the reader is done
// with it the rest (up to that limit) is read and thrown away, and
// budget_left is lowered by all the part yielded. A part beyond its limit
// looks like a part that ends there; a spent budget makes every later part
// empty.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/extract/byte_reader.h"
#include "core/extract/zip_package.h"

namespace quendral {

// The budgets of a preview, and of the indexer (a sink with a consumer).
inline constexpr std::uint64_t WORKBOOK_PREVIEW_BUDGET = 268435456;  // 256 MiB
inline constexpr std::uint64_t WORKBOOK_PREVIEW_PART_CAP = 67108864;  // 64 MiB
inline constexpr std::uint64_t WORKBOOK_INDEX_BUDGET = 4294967296;   // 4 GiB
// Parts read whole into memory (relationships) are read through at most
// this much: 1,024 relationships never need more.
inline constexpr std::uint64_t WHOLE_PART_LIMIT = 16777216;

struct WorkbookPackage {
  ZipPackage& archive;
  std::uint64_t budget_left = 0;
  std::uint64_t part_cap = 0;
};

// One member opened under the part rule. Closing it (or dropping it) reads
// the rest up to the limit and charges the package's budget.
class WorkbookPart final : public ByteReader {
 public:
  WorkbookPart(WorkbookPackage& package, std::unique_ptr<ByteReader> member, std::uint64_t limit);
  ~WorkbookPart() override;
  WorkbookPart(const WorkbookPart&) = delete;
  WorkbookPart& operator=(const WorkbookPart&) = delete;

  Result<std::size_t> read(char* buffer, std::size_t size) override;
  // The limit the part was opened with, and what the member has yielded
  // so far.
  std::uint64_t limit() const { return limit_; }
  std::uint64_t taken() const { return taken_; }
  void close();
  // After `close`: whether the member went on past the limit, so that a
  // reader of it saw only its beginning.
  bool went_past_limit() const { return past_limit_; }

 private:
  Result<std::size_t> read_member(char* buffer, std::size_t size);

  WorkbookPackage& package_;
  std::unique_ptr<ByteReader> member_;
  std::uint64_t limit_;
  std::uint64_t taken_ = 0;
  // Inflating in large pieces costs less than in the readers' 8 KiB ones.
  std::unique_ptr<char[]> ahead_;
  std::size_t ahead_at_ = 0;
  std::size_t ahead_end_ = 0;
  bool failed_ = false;
  bool closed_ = false;
  bool past_limit_ = false;
};

// The first member whose name matches `name`: equal length, equal bytes
// after ASCII letters are folded to lower case, "\" in the member's name
// taken as "/".
std::optional<std::size_t> find_package_member(const ZipPackage& archive, std::string_view name);

// The matching member opened under the part rule, at most `most` bytes;
// none when no member matches or it cannot be opened.
std::unique_ptr<WorkbookPart> open_workbook_part(WorkbookPackage& package, std::string_view name,
                                                 std::uint64_t most = UINT64_MAX);

// The matching member read whole (at most WHOLE_PART_LIMIT bytes); when it
// reached its limit, trailing bytes that may start a cut character are
// dropped. None when no member matches or it cannot be opened.
std::optional<std::string> read_workbook_part(WorkbookPackage& package, std::string_view name);

// Opens the matching member under the part rule and hands it to `parser`;
// without a name, a matching member or one that opens, the parser reads an
// empty input instead.
void read_workbook_part_with(WorkbookPackage& package, std::optional<std::string_view> name,
                             const std::function<void(ByteReader&)>& parser);

// Up to 256 member names, "\" turned into "/", that begin with `prefix`
// (lower case) once lower-cased; in the archive's order.
std::vector<std::string> comment_part_names(const ZipPackage& archive, std::string_view prefix);

}  // namespace quendral

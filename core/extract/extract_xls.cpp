/*
 * Tells workbook files by their first bytes and hands them to the matching reader. Both functions
 * read the same 8-byte head; extract_xls then goes on with the open file for a compound file, or
 * opens the path again as a package.
 */
#include "core/extract/extract_xls.h"

#include <cstring>

#include "core/extract/compound_file.h"
#include "core/extract/legacy_workbook.h"
#include "core/extract/ods_workbook.h"
#include "core/extract/ooxml_workbook.h"
#include "core/platform/regular_file.h"
#include "core/extract/workbook_package.h"
#include "core/extract/zip_package.h"

namespace quendral {
namespace {

// Only the first `size` bytes of the head were filled in, so each test checks the size before it
// looks at them.
bool is_zip(const char* head, std::size_t size) { return size >= 2 && head[0] == 'P' && head[1] == 'K'; }
bool is_compound(const char* head, std::size_t size) { return size == 8 && std::memcmp(head, CFB_SIGNATURE, 8) == 0; }

}  // namespace

WorkbookSniff sniff_workbook(const std::string& path) {
  const std::optional<RegularFile> file = open_regular_file(path);
  if (!file) return WorkbookSniff::Unreadable;
  char head[8];
  const std::size_t got = read_file_at(*file, 0, head, sizeof head);
  // An empty file also gives 0 bytes but is readable, so it falls through to Other.
  if (got == 0 && file->size() > 0) return WorkbookSniff::Unreadable;
  return is_zip(head, got) || is_compound(head, got) ? WorkbookSniff::Workbook : WorkbookSniff::Other;
}

bool extract_xls(const std::string& path, std::uint64_t limit, TextSink& sink) {
  std::optional<RegularFile> file = open_regular_file(path);
  if (!file || file->size() > limit) return false;
  char head[8];
  const std::size_t got = read_file_at(*file, 0, head, sizeof head);
  // The open file moves into the compound file, and the legacy reader's answer is final: no other
  // reader is tried.
  if (is_compound(head, got)) {
    const std::optional<CompoundFile> cf = open_compound_file(std::move(*file));
    return cf && read_legacy_workbook(*cf, sink);
  }
  if (!is_zip(head, got)) return false;
  file.reset();
  const std::unique_ptr<ZipPackage> zip = open_zip_capped(path, limit);
  if (!zip) return false;
  // A consumer marks the indexer, for which the part cap equals the whole budget and so adds no
  // tighter bound.
  const bool indexing = static_cast<bool>(sink.consumer);
  WorkbookPackage package{*zip, indexing ? WORKBOOK_INDEX_BUDGET : WORKBOOK_PREVIEW_BUDGET,
                          indexing ? WORKBOOK_INDEX_BUDGET : WORKBOOK_PREVIEW_PART_CAP};
  return read_ods_workbook(package, sink) || read_ooxml_workbook(package, sink);
}

}  // namespace quendral

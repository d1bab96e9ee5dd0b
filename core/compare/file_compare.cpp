/*
 * Picks how two paths are compared, carries out that compare and leaves the result in the work's
 * slot. The kind is settled while the job is prepared, and run_file_compare later branches on it.
 * A text or documents compare loads both sides, diffs their line keys and builds the row tables
 * from the hunks, while pictures are handed on whole. A byte compare stores its outcome first and
 * fills in shared findings afterwards. Copies of a work share the progress, the stop flag and the
 * slot, which is how a running compare is watched and stopped.
 */
#include "core/compare/file_compare.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string_view>
#include <system_error>
#include <thread>

#include "core/base/ascii_case.h"
#include "core/base/utf8.h"
#include "core/text/text_decoding.h"
#include "core/text/text_file.h"

namespace quendral {
namespace fs = std::filesystem;
namespace {

// The text after the last "." of the path's last component, when that is a
// plain name other than ".." and the dot is not its first character.
std::optional<std::string_view> extension_of(const fs::path& path, std::string& name_holder) {
  // The returned view points into `name_holder`, so the caller's string must outlive it.
  name_holder = path.filename().native();
  const std::string_view name = name_holder;
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  const std::size_t dot = name.rfind('.');
  // "a.tar.gz" gives "gz", ".profile" gives nothing, and "notes." gives an empty extension, which
  // matches no entry of the lists below.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

// Only the file's extension is lowered, so the entries of `list` must be lower case and without a
// dot: "B.JPEG" matches "jpeg".
template <std::size_t N>
bool extension_in(const fs::path& path, const std::array<std::string_view, N>& list) {
  std::string name;
  const std::optional<std::string_view> ext = extension_of(path, name);
  if (!ext || !is_valid_utf8(*ext)) return false;
  const std::string lower = ascii_lower(*ext);
  return std::find(list.begin(), list.end(), lower) != list.end();
}

// A file that cannot be looked up counts as zero, so preparing a job does not fail here; the error
// comes up when the work runs.
std::uint64_t size_or_zero(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

Result<TextCompare> compare_texts(const FileCompareWork& work) {
  const bool documents = work.kind == CompareKind::Documents;
  const SideOptions options{.documents = documents,
                            .keys = {.ignore_spaces = work.options.ignore_spaces,
                                     .ignore_case = work.options.ignore_case}};
  // The two sides are read side by side, the right one on a thread of its
  // own; a failing left side stops the right one, and its error is the one
  // reported.
  std::optional<Result<CompareSide>> right;
  auto load_right = [&] { right.emplace(load_compare_side(work.right, options, *work.progress, work.stop)); };
  std::optional<std::thread> reader;
  try {
    reader.emplace(load_right);
  } catch (const std::system_error&) {
    // No thread to be had: the sides are read one after the other.
  }
  Result<CompareSide> left = load_compare_side(work.left, options, *work.progress, work.stop);
  // The stop must be set before the join below, which would otherwise wait until the right side is
  // read to its end.
  if (!left) work.stop.request();
  if (reader) {
    // `right` is written on the reader's thread, so it may be looked at only after this join.
    reader->join();
  } else if (left) {
    load_right();
  }
  // This check has to come before `right` is dereferenced: with no reader thread and a failed left
  // side, `right` was never filled.
  if (!left) return std::move(left).error();
  if (!*right) return std::move(*right).error();

  TextCompare compare;
  // The diff and the editable checks read the sides in place, so they come before the moves into
  // `compare`.
  compare.hunks = diff_line_keys(left->keys, (*right)->keys);
  compare.documents = documents;
  compare.left_editable = side_editable(*left, documents, work.left);
  compare.right_editable = side_editable(**right, documents, work.right);
  compare.left_side = std::move(*left);
  compare.right_side = std::move(**right);
  compare.left = work.left;
  compare.right = work.right;
  hunk_row_tables(compare);
  return compare;
}

Result<ByteCompare> compare_bytes(const FileCompareWork& work) {
  struct stat left {}, right {};
  if (::stat(work.left.c_str(), &left) != 0) return Error::os(errno, to_valid_utf8(work.left.native()));
  if (::stat(work.right.c_str(), &right) != 0) return Error::os(errno, to_valid_utf8(work.right.native()));
  return ByteCompare{.left = work.left,
                     .right = work.right,
                     .left_size = static_cast<std::uint64_t>(left.st_size),
                     .right_size = static_cast<std::uint64_t>(right.st_size),
                     .findings = std::make_shared<ByteCompareFindings>()};
}

}  // namespace

bool is_compare_picture(const fs::path& path) {
  static constexpr std::array<std::string_view, 6> kPictures = {"png", "jpg", "gif", "bmp", "jpeg", "webp"};
  return extension_in(path, kPictures) || picture_format_of(path).has_value();
}

bool is_compare_document(const fs::path& path) {
  static constexpr std::array<std::string_view, 18> kDocuments = {
      "pdf", "odt", "ott", "xls", "ods", "odp", "rtf", "msg", "docx",
      "docm", "dotx", "xlsx", "xlsm", "xlsb", "pptx", "ppsx", "potx", "epub"};
  return extension_in(path, kDocuments);
}

// The order of the tests matters: two files that look like text are compared as text even if their
// extensions name documents. A text file against a PDF gives Documents, and against a file that is
// neither text nor a listed document gives Bytes.
CompareKind choose_compare_kind(const fs::path& left, const fs::path& right) {
  if (is_compare_picture(left) && is_compare_picture(right)) return CompareKind::Pictures;
  const bool left_text = looks_like_text(left), right_text = looks_like_text(right);
  if (left_text && right_text) return CompareKind::Text;
  if (left_text) return is_compare_document(right) ? CompareKind::Documents : CompareKind::Bytes;
  if (!is_compare_document(left)) return CompareKind::Bytes;
  return right_text || is_compare_document(right) ? CompareKind::Documents : CompareKind::Bytes;
}

FileCompareJob prepare_file_compare(const fs::path& left, const fs::path& right, CompareOptions options) {
  FileCompareWork work{.left = left,
                       .right = right,
                       .options = options,
                       .kind = choose_compare_kind(left, right),
                       .progress = std::make_shared<std::atomic<std::uint64_t>>(0),
                       .stop = StopFlag(),
                       .slot = std::make_shared<CompareOutcomeSlot>()};
  const std::uint64_t total = size_or_zero(left) + size_or_zero(right);
  return FileCompareJob(std::move(work), total);
}

void run_file_compare(const FileCompareWork& work) {
  auto failed = [](Error e) { return CompareOutcome(CompareFailed{std::move(e)}); };
  switch (work.kind) {
    case CompareKind::Text:
    case CompareKind::Documents: {
      Result<TextCompare> text = compare_texts(work);
      work.slot->store(text ? CompareOutcome(std::move(*text)) : failed(std::move(text).error()));
      return;
    }
    case CompareKind::Pictures: {
      Result<PictureCompare> pictures = compare_picture_files(work.left, work.right);
      work.slot->store(pictures ? CompareOutcome(*pictures) : failed(std::move(pictures).error()));
      return;
    }
    case CompareKind::Bytes: {
      // The outcome stands at once; its findings fill in as the bytes are
      // compared here, on the compare's own thread.
      Result<ByteCompare> bytes = compare_bytes(work);
      if (!bytes) {
        work.slot->store(failed(std::move(bytes).error()));
        return;
      }
      // This copy is taken before the move and shares the findings through their pointer. The
      // worker therefore fills the findings of the stored outcome without touching the slot, which
      // others may read or change under its lock by then.
      const ByteCompare compare = *bytes;
      work.slot->store(CompareOutcome(std::move(*bytes)));
      compare_bytes_worker(compare, work.stop);
      return;
    }
  }
}

// Each table starts at 0 and ends with the total number of rows. An unchanged hunk of 5 lines
// followed by an uncopied change of 2 lines against 3 gives 0, 5, 8 side by side and 0, 5, 10 one
// under the other.
void hunk_row_tables(TextCompare& compare) {
  std::vector<std::uint64_t>& side_by_side = compare.side_by_side_rows;
  std::vector<std::uint64_t>& one_under_other = compare.inline_rows;
  side_by_side.assign(1, 0);
  one_under_other.assign(1, 0);
  for (const Hunk& h : compare.hunks) {
    std::uint64_t wide = h.left_len, tall = h.left_len;
    if (h.change && h.copied == Copied::None) {
      wide = std::max(h.left_len, h.right_len);
      tall = h.left_len + h.right_len;
    } else if (h.change) {
      // After a copy both sides show the same lines, so both layouts need just the source's
      // length.
      wide = tall = h.copied == Copied::Left ? h.left_len : h.right_len;
    }
    side_by_side.push_back(side_by_side.back() + wide);
    one_under_other.push_back(one_under_other.back() + tall);
  }
}

bool side_editable(const CompareSide& side, bool documents, const fs::path& path) {
  if (documents || side.truncated) return false;
  struct stat st {};
  // The size is asked of the disk at this moment, not taken from the side's stamp; a file of
  // exactly the limit still passes.
  if (::stat(path.c_str(), &st) != 0) return false;
  return static_cast<std::uint64_t>(st.st_size) <= kEditableTextLimit;
}

}  // namespace quendral

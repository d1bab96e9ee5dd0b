#pragma once
// Comparing two files in the background: how they are compared (as text, as
// the text of documents, as pictures or byte by byte), the work itself, and
// the one outcome it leaves. The work reports through a shared byte counter,
// a shared stop flag and an outcome slot written once under its lock; the
// view reads them as it draws. A job thread runs `run_file_compare`.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

#include "core/base/error.h"
#include "core/base/stop.h"
#include "core/compare/byte_compare.h"
#include "core/compare/compare_side.h"
#include "core/compare/line_diff.h"
#include "core/compare/picture_compare.h"

namespace quendral {

enum class CompareKind : std::uint8_t { Text = 0, Documents = 1, Pictures = 2, Bytes = 3 };

struct CompareOptions {
  bool ignore_spaces = false;
  bool ignore_case = false;
};

struct TextCompare {
  CompareSide left_side, right_side;
  std::filesystem::path left, right;
  std::vector<Hunk> hunks;
  std::vector<std::uint64_t> side_by_side_rows;  // see hunk_row_tables
  std::vector<std::uint64_t> inline_rows;
  std::vector<std::size_t> copy_history;  // hunks copied from side to side, latest last
  bool left_modified = false, right_modified = false;
  bool left_editable = false, right_editable = false;
  bool documents = false;
};

// The work could not be done: a side could not be read or decoded, or the
// work was stopped (`Stopped`).
struct CompareFailed {
  Error error;
};

using CompareOutcome = std::variant<TextCompare, PictureCompare, ByteCompare, CompareFailed>;

// The one outcome of a compare, stored once; whoever reads or changes it
// holds the lock.
struct CompareOutcomeSlot {
  std::mutex lock;
  std::optional<CompareOutcome> outcome;

  // Stores `o` unless an outcome stands there already.
  void store(CompareOutcome o) {
    std::lock_guard guard(lock);
    if (!outcome) outcome = std::move(o);
  }
  bool ready() {
    std::lock_guard guard(lock);
    return outcome.has_value();
  }
};

// What the compare's thread works with: its own copies of the paths and
// options, and the shared progress, stop flag and slot.
struct FileCompareWork {
  std::filesystem::path left, right;
  CompareOptions options;
  CompareKind kind = CompareKind::Text;
  std::shared_ptr<std::atomic<std::uint64_t>> progress;  // bytes read by a text compare
  StopFlag stop;
  std::shared_ptr<CompareOutcomeSlot> slot;
};

// The view's handle on one compare. Dropping it stops the work, which ends
// on its own; whatever it stores then goes with the last holder.
class FileCompareJob {
 public:
  FileCompareJob(FileCompareWork work, std::uint64_t total) : work_(std::move(work)), total_(total) {}
  FileCompareJob(FileCompareJob&& o) noexcept = default;
  FileCompareJob& operator=(FileCompareJob&& o) noexcept {
    stop();
    work_ = std::move(o.work_);
    total_ = o.total_;
    return *this;
  }
  ~FileCompareJob() { stop(); }

  const FileCompareWork& work() const { return work_; }
  CompareKind kind() const { return work_.kind; }
  // Both files' sizes when the compare started: the 100 % of the progress.
  std::uint64_t total() const { return total_; }
  std::uint64_t progress() const { return work_.progress ? work_.progress->load(std::memory_order_relaxed) : 0; }
  CompareOutcomeSlot& slot() const { return *work_.slot; }
  void stop() const {
    if (work_.slot) work_.stop.request();
  }

 private:
  FileCompareWork work_;
  std::uint64_t total_ = 0;
};

// Whether the path names a picture: by its extension (png, jpg, gif, bmp,
// jpeg, webp, in any case), else by the picture loader's formats.
bool is_compare_picture(const std::filesystem::path& path);

// Whether the path names a document whose text can be compared, by its
// extension alone.
bool is_compare_document(const std::filesystem::path& path);

// How two files are compared: pictures when both are; text when both look
// like text; documents when each is text or a document and one is not text;
// bytes otherwise. Reads at most 8 KiB of each file.
CompareKind choose_compare_kind(const std::filesystem::path& left, const std::filesystem::path& right);

// Chooses the kind and reads both sizes, without starting anything.
FileCompareJob prepare_file_compare(const std::filesystem::path& left, const std::filesystem::path& right,
                                    CompareOptions options);

// The compare's thread body: does the work and stores its one outcome.
// Blocks until the work is done, failed or stopped (a byte compare stores
// its outcome at once and then fills in its findings). A text compare
// reads its right side on a second thread while it reads the left one; when
// the left side fails, the work's stop flag is set so that the right one
// ends soon.
void run_file_compare(const FileCompareWork& work);

// Recomputes both row tables from the hunks: one entry per hunk and one
// more, each the rows of the hunks before it. A same-hunk takes its length;
// a change not copied the larger of its sides side by side and their sum
// one under the other; a copied change the length of the side it came from.
void hunk_row_tables(TextCompare& compare);

// Whether a side may receive changes and be saved: not a document, its
// metadata readable, at most 16 MiB, not cut at the line limit.
bool side_editable(const CompareSide& side, bool documents, const std::filesystem::path& path);

}  // namespace quendral

#pragma once
// Converting e-books with calibre: each book written as EPUB, AZW3 or PDF
// beside it under a free name, the book itself never changed and no file
// ever written over. A stop ends the book at hand without a copy and
// begins no other.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/base/message.h"
#include "core/base/result.h"
#include "core/base/stop.h"
#include "core/config/preview_config.h"
#include "core/tools/export_question.h"

namespace quendral {

// The formats a conversion offers: "epub", "azw3", "pdf", less the book's
// own kind.
std::vector<std::string> ebook_target_formats(const std::filesystem::path& book);

// The question before calibre runs: what is written (or, with no format,
// that showing the book needs calibre), how calibre runs, and that books
// locked with DRM are left alone; or the refusal when calibre cannot run,
// or, with no format, when its previews are turned off. `books` loses the
// ones the format does not suit; when that leaves none, the refusal says
// they are in that format already.
ExportQuestion prepare_ebook_confirm(const PreviewConfig& config, std::vector<std::filesystem::path>& books,
                                     const std::optional<std::string>& format);

struct EbookSinks {
  std::function<void(std::size_t index)> started;
  std::function<void(const Message&)> status;
};

// One outcome per book begun (the copy made, or why not), in order; fewer
// after a stop; a single one when calibre cannot run.
std::vector<Result<std::filesystem::path>> convert_ebooks(const PreviewConfig& config,
                                                          const std::vector<std::filesystem::path>& books,
                                                          const std::string& format, const StopFlag& stop,
                                                          const EbookSinks& sinks);

// The deadline of one run: reading max(10, timeout), converting max(600, timeout).
std::uint64_t ebook_deadline_seconds(const PreviewConfig& config, bool converting);

}  // namespace quendral

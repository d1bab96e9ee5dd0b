#pragma once
// Making scanned PDFs searchable: OCRmyPDF, installed or in its container
// image, writes beside each PDF a copy with a recognised text layer. The
// PDF itself is never changed and no file is ever written over: the copy
// appears under its free name only once it is whole. A stop kills the
// tool's process group (and its container) and leaves no copy.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/message.h"
#include "core/base/result.h"
#include "core/base/stop.h"
#include "core/config/preview_config.h"
#include "core/tools/export_tool.h"

namespace quendral {

// Installed ocrmypdf, its container image, or why neither can run.
using OcrTool = ExportTool;

// The tool by the preview-tool settings of "ocrmypdf": "local" installed
// only, "container" the image only, anything else installed first.
OcrTool choose_ocr_tool(const PreviewConfig& config);

// What is needed, how to install it, and why no container serves.
Message ocrmypdf_needed_message(std::string_view mode, const PreviewConfig& config, bool has_image);

// "STEM.searchable.pdf" beside the PDF; when that name is taken,
// "STEM.searchable 2.pdf", "… 3.pdf" and so on. The stem is the name up to
// its last ".", the whole name when its only "." comes first.
std::filesystem::path searchable_copy_name(const std::filesystem::path& pdf);

struct SearchableSinks {
  std::function<void(std::size_t index)> started;    // work on PDF `index` begins
  std::function<void(const Message&)> status;        // a line of OCRmyPDF, a pull's progress
  // The tesseract languages ("eng+deu") for the tool chosen: installed, or
  // in the container image when `in_container`.
  std::function<std::string(bool in_container)> languages;
};

// The job's work: one outcome per PDF begun (the copy made, or why not), in
// order; fewer after a stop; a single one when OCRmyPDF cannot run.
std::vector<Result<std::filesystem::path>> make_pdfs_searchable(const PreviewConfig& config,
                                                                const std::vector<std::filesystem::path>& pdfs,
                                                                const StopFlag& stop, const SearchableSinks& sinks);

}  // namespace quendral

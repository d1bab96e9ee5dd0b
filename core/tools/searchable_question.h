#pragma once
// The question before PDFs are made searchable: which copies are written
// beside them, and how OCRmyPDF runs (installed, or in which container
// image, with what a first run pulls). Asks the system for programs and
// images: for a job's thread.

#include <filesystem>
#include <vector>

#include "core/config/preview_config.h"
#include "core/tools/export_question.h"

namespace quendral {

// The question to confirm, or the refusal when OCRmyPDF cannot run.
ExportQuestion prepare_searchable_question(const PreviewConfig& config,
                                           const std::vector<std::filesystem::path>& pdfs);

}  // namespace quendral

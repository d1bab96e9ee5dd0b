#pragma once
// Making scanned PDFs searchable: the command that takes the marked PDFs
// (or the one under the cursor), the plan that works out how OCRmyPDF would
// run and opens the question, and the job the answer starts. The command's
// key pressed while the job runs stops it.

#include <filesystem>
#include <vector>

namespace quendral {

struct App;

// The action searchable_pdf.
void searchable_pdf_command(App& app);

// The job itself, on its own thread; its progress shows at once.
void start_searchable_job(App& app, std::vector<std::filesystem::path> pdfs);

}  // namespace quendral

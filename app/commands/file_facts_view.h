#pragma once
// F3 on a workbook, an EPUB book or an Outlook message: its facts (cells,
// chapters, headers and body) are read on a job while the screen stays
// live, then the viewer opens them under the kind's label. Esc stops the
// reading; a file whose reader finds nothing goes on to the other views.

#include <filesystem>

namespace quendral {

struct App;

// False when the file is of no kind with facts, so that F3 asks the next
// kind; true when the reading started (a reading still running for another
// file is stopped first).
bool view_file_facts(App& app, const std::filesystem::path& path);

// Stops a running reading of facts; false when none runs.
bool stop_file_facts(App& app);

}  // namespace quendral

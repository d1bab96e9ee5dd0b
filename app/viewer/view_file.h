#pragma once
// F3's look at a file, on a job: the viewer, or the program the user named,
// gets the file once the look comes back (the body: viewer_look_job).

#include <filesystem>
#include <memory>

namespace quendral {

struct App;
class Modal;

// Starts the look at `path`; the viewer it opens returns to `back`, and
// knows `origin` (when not empty) as the place the file is a copy of.
void view_file_in_viewer(App& app, const std::filesystem::path& path, std::unique_ptr<Modal> back,
                         const std::filesystem::path& origin);

}  // namespace quendral

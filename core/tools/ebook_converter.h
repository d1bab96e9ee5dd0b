#pragma once
// The e-book converter that text extraction uses: the settings' choice,
// made once per process, and whether it may run. The search helper makes it
// usable at its start when calibre is installed or its image is on the
// machine, else once a pull of the image succeeds; until then books give no
// text instead of waiting on a pull.

#include <atomic>
#include <functional>
#include <string>

#include "core/base/error.h"
#include "core/tools/calibre.h"

namespace quendral {

// The converter named by the settings (read once; a tool that cannot run
// comes out as EbookUnavailable).
const EbookTool& ebook_converter_setup();

// Set when the converter can run without a pull first.
std::atomic<bool>& ebook_converter_usable();

// What the starter of a pull holds: `done` is set once the image is there.
struct EbookImagePull {
  std::atomic<bool> done{false};
};

// A thread body: pulls the converter's image with no stop. A failure is
// written to the helper's log as "calibre: " and the error's text; success
// makes the converter usable, notes the image as used, sets `state.done` and
// calls `when_pulled` (the helper asks for a pass then, so that the books already
// listed are read).
void pull_ebook_image_for_helper(std::filesystem::path runtime, std::string reference,
                                 std::shared_ptr<EbookImagePull> state,
                                 std::function<std::string(const Error&)> error_text, std::function<void()> when_pulled);

// At the helper's start: usable at once for an installed calibre or an image
// already pulled; a container whose image is missing is pulled on a thread
// of its own. Returns the pull's state, or null when nothing is pulled.
std::shared_ptr<EbookImagePull> make_ebook_converter_usable(const EbookTool& tool,
                                                            std::function<std::string(const Error&)> error_text,
                                                            std::function<void()> when_pulled);

}  // namespace quendral

/*
 * Holds the process's one choice of e-book tool and the flag that says whether it may run, both in
 * function statics that are set up at their first use. make_ebook_converter_usable sets the flag
 * at once for an installed calibre or an image already there, and otherwise starts a detached
 * thread that sets it after a successful pull. Caller and thread share the pull's state through a
 * shared_ptr, so either may let go of it first.
 */
#include "core/tools/ebook_converter.h"

#include <optional>
#include <thread>
#include <utility>
#include <variant>

#include "core/config/config_loader.h"
#include "core/platform/helper_log.h"
#include "core/platform/state_file.h"
#include "core/tools/container_images.h"

namespace quendral {

const EbookTool& ebook_converter_setup() {
  static const EbookTool tool = [] {
    // The defaults stand when the settings cannot be loaded. Settings changed later are not seen
    // by this process.
    Config config = default_config();
    if (auto loaded = load_config()) config = std::move(*loaded);
    return choose_ebook_tool(config.preview);
  }();
  return tool;
}

std::atomic<bool>& ebook_converter_usable() {
  static std::atomic<bool> usable{false};
  return usable;
}

void pull_ebook_image_for_helper(std::filesystem::path runtime, std::string reference,
                                 std::shared_ptr<EbookImagePull> state,
                                 std::function<std::string(const Error&)> error_text, std::function<void()> when_pulled) {
  // Nothing requests this flag, so the pull runs until it succeeds or fails by itself.
  const StopFlag never;
  Status pulled = pull_container_image(runtime, reference, never);
  if (!pulled) {
    log_line("calibre: " + error_text(pulled.error()));
    return;
  }
  // Set before `done` and the callback, so that whoever reacts to either finds the converter
  // usable already.
  ebook_converter_usable().store(true);
  note_image_used(reference);
  if (state) state->done.store(true);
  if (when_pulled) when_pulled();
}

std::shared_ptr<EbookImagePull> make_ebook_converter_usable(const EbookTool& tool,
                                                            std::function<std::string(const Error&)> error_text,
                                                            std::function<void()> when_pulled) {
  if (std::holds_alternative<EbookInstalled>(tool)) {
    ebook_converter_usable().store(true);
    return nullptr;
  }
  const auto* container = std::get_if<EbookContainer>(&tool);
  if (!container) return nullptr;
  if (container_image_size(container->runtime.path, container->image)) {
    ebook_converter_usable().store(true);
    return nullptr;
  }
  auto state = std::make_shared<EbookImagePull>();
  try {
    // std::thread keeps its own copies of the path and the image name, so the detached thread does
    // not depend on `tool` staying alive.
    std::thread(pull_ebook_image_for_helper, container->runtime.path, container->image, state,
                std::move(error_text), std::move(when_pulled))
        .detach();
  } catch (...) {
    // Reached when no thread can be started; null then tells the caller that no pull is under way,
    // and the usable flag is left as it was.
    log_line("calibre: the image could not be pulled: no thread for it");
    return nullptr;
  }
  return state;
}

}  // namespace quendral

/*
 * Gets a container-run document server ready for use and translates its condition into the status
 * reply's own type, which compose_status then reports.
 */
#include "core/helper/document_server.h"

#include <thread>

#include "core/tools/container_images.h"

namespace quendral::helper {

void document_server_usable(TikaServer& server, const ErrorText& error_text) {
  const TikaSetup& setup = server.setup();
  if (setup.kind != TikaSetup::Kind::container) return;
  if (container_image_size(setup.runtime.path, setup.image)) {
    server.usable = true;
    return;
  }
  try {
    // The detached thread keeps a reference to the server, which must outlive the pull; the error
    // text function is captured by value.
    std::thread([&server, error_text] { pull_tika_image(server, error_text); }).detach();
  } catch (...) {
    // Starting a thread can throw; caught here, the failure becomes the server's error instead of
    // stopping the caller.
    server.keep_error("the image could not be pulled: no thread for it");
  }
}

std::optional<TikaState> tika_service_state(TikaServer& server) {
  std::optional<TikaCondition> condition = server.condition();
  if (!condition) return std::nullopt;
  TikaState state;
  switch (condition->kind) {
    case TikaCondition::Kind::pulling: state.kind = TikaState::Kind::pulling; break;
    case TikaCondition::Kind::ready: state.kind = TikaState::Kind::ready; break;
    case TikaCondition::Kind::no_runtime: state.kind = TikaState::Kind::no_runtime; break;
    case TikaCondition::Kind::failed: state.kind = TikaState::Kind::failed; break;
  }
  state.text = std::move(condition->text);
  return state;
}

}  // namespace quendral::helper

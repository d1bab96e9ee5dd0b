/*
 * Builds the refusal errors and asks the registered providers, in their order, whether a path may
 * be written. The first provider with an objection decides, and the later ones are not asked. Item
 * operations get an error, while the screen and the command guards get a catalog key.
 */
#include "core/places/place_refusals.h"

#include "core/base/try.h"
#include "core/places/place_registry.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

// The first reason among the providers that hold archives, or among those
// that do not.
std::optional<std::string> reason_of(const fs::path& path, bool archives) {
  for (const auto& provider : place_providers()) {
    // Every provider falls on one side of this test, so the two guards together cover them all.
    if (provider->holds_archives() != archives) continue;
    if (auto key = provider->read_only_reason(path)) return key;
  }
  return std::nullopt;
}

}  // namespace

Error read_only_refusal(std::string key) { return Error::io(IoKind::Other, Message(std::move(key))); }

Error place_not_ready(const fs::path& path) {
  return Error::io(IoKind::Other, Message("fileops.place_not_ready", {{"path", path.string()}}));
}

Status refuse_read_only_place(const fs::path& path) {
  for (const auto& provider : place_providers())
    TRY(provider->refuse_write(path));
  return {};
}

std::optional<std::string> read_only_reason(const fs::path& path) {
  for (const auto& provider : place_providers())
    if (auto key = provider->read_only_reason(path)) return key;
  return std::nullopt;
}

std::optional<std::string> place_refusal_key(const fs::path& folder) { return reason_of(folder, false); }

std::optional<std::string> archive_refusal_key(const fs::path& folder) { return reason_of(folder, true); }

}  // namespace quendral

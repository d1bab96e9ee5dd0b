#pragma once
// `AppState`: what the program remembers between runs in `state.json`, and
// the strict reader and the writer of its JSON text. Loading from and saving
// to disk live in core/platform/state_file.h.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/hook.h"
#include "core/base/result.h"

namespace quendral {

// Orders paths component by component (so "a/x" comes before "a-b"), then by
// their bytes, so that paths that differ only in spelling stay apart.
struct PathComponentOrder {
  bool operator()(const std::filesystem::path& a, const std::filesystem::path& b) const;
};

struct FavoriteGroup {
  std::string name;
  std::vector<std::filesystem::path> paths;
  bool operator==(const FavoriteGroup&) const = default;
};

// Values this program keeps without looking inside them (`session`, the
// other keys) are held as compact JSON text; objects in them are ordered by
// key.
struct AppState {
  std::string session = "null";
  std::vector<FavoriteGroup> favorites;
  std::map<std::filesystem::path, std::string, PathComponentOrder> tags;
  std::map<std::filesystem::path, std::string, PathComponentOrder> notes;
  std::vector<std::filesystem::path> recent_repos;
  std::uint64_t update_checked = 0;
  std::string latest_version;
  std::vector<std::string> notices_dismissed;
  std::string seen_version;
  std::string pack_ending;
  bool guide_seen = false;
  std::vector<std::string> migrated;
  std::map<std::string, std::uint32_t> hints_shown;
  std::uint64_t images_checked = 0;
  std::map<std::string, std::uint64_t> images_used;
  std::vector<std::string> history_servers;
  // Top-level keys of the file that this program does not know, kept so
  // that a save writes them back: key -> compact JSON text of the value.
  std::map<std::string, std::string> other_keys;
  // Set only when the file existed but could not be read; such a state is
  // never saved, so the file is never replaced by defaults. Not written.
  bool unreadable = false;

  bool operator==(const AppState&) const = default;
};

// The default state: one favourites group, named by the hook below, with
// no paths; all else empty.
AppState default_app_state();

// The hook "platform.favourites_name": the name of the default favourites
// group is a text of the interface language, which the program renders
// ("Favourites" while the hook is unset).
extern Hook<std::string()> favourites_name_hook;

// Reads the bytes of a `state.json` strictly: one JSON object, the known keys
// at most once and of their exact types (integers whole, non-negative and in
// range), favourites groups complete; unknown keys are kept. Any fault makes
// the whole text unusable; the error's wording is for logs only.
Result<AppState> parse_app_state(std::string_view bytes);

// The JSON text of a state: the known keys in their fixed order, then the
// other keys, two-space indentation, no line break at the end. Fails with
// "state.invalid_utf8" when a path or text is not valid UTF-8.
Result<std::string> serialize_app_state(const AppState& state);

}  // namespace quendral

#pragma once
// Paths into read-only places: a component that is a reserved word
// ("@history", optionally followed by "@all" or "@upstream", "@branches",
// "@worktrees", "@snapshots", "@package") makes a path name a place that is
// listed instead of read from disk, but only where nothing of that name
// exists on disk.

#include <filesystem>
#include <optional>
#include <string>

#include "core/vcs/history_location.h"

namespace quendral::history {

using vcs::HistoryLocation;
using vcs::HistoryPlace;
using vcs::HistoryScope;

// The path split into its base, place, scope, commit and the path inside
// the commit; none when the path names no history, branch or worktree place.
std::optional<HistoryLocation> parse_history_location(const std::filesystem::path& path);

// The path of a commit inside a history place: the commit's first 12
// characters after "@history" and the scope word.
std::filesystem::path history_entry_path(const std::filesystem::path& base, HistoryScope scope,
                                         const std::optional<std::string>& commit);

// The key under which the search store keeps an indexed commit: "git:", then
// the repository's "@history" path and the id's first 12 characters.
std::string history_commit_path(const std::filesystem::path& repo, const std::string& commit);

// The real folder whose snapshots a ".../@snapshots" path lists.
std::optional<std::filesystem::path> snapshots_place_of(const std::filesystem::path& path);
// The file whose package a ".../@package" path lists.
std::optional<std::filesystem::path> package_place_of(const std::filesystem::path& path);

}  // namespace quendral::history

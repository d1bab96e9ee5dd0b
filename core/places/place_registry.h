#pragma once
// The registry of place providers (core/places/place_provider.h) and the
// questions the rest of the program asks about a path through it. Plain
// folders are built in; the program adds one provider per other kind of
// place once at start (install_program_hooks, app/program/program_hooks.cpp),
// and a question about a path goes to the provider of the place it lies in.

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "core/base/result.h"
#include "core/places/place_provider.h"

namespace quendral {

// Adds a provider. Providers are asked by their order, and among equal
// orders in the order they were added. Safe from any thread.
void add_place_provider(std::shared_ptr<const PlaceProvider> provider);
// Takes back a provider that was added (for tests).
void remove_place_provider(const std::shared_ptr<const PlaceProvider>& provider);

// Every provider in the order they are asked, plain folders last.
std::vector<std::shared_ptr<const PlaceProvider>> place_providers();

// The provider of the place `path` lies in: the first that contains it,
// plain folders when none does.
std::shared_ptr<const PlaceProvider> place_provider_for(const std::filesystem::path& path);
// The provider that reads and writes archives of `kind`, or none.
std::shared_ptr<const PlaceProvider> archive_provider_for(ArchiveKind kind);

// A path split at the archive file it runs through, with the provider of
// that archive's place.
struct ArchiveSplit {
  std::shared_ptr<const PlaceProvider> provider;
  ArchivePath path;
};
// None when the path runs through no archive a provider opens.
std::optional<ArchiveSplit> split_at_archive(const std::filesystem::path& path);

// A file that opens as an archive, with the provider that opens it.
struct ArchiveFile {
  std::shared_ptr<const PlaceProvider> provider;
  ArchiveKind kind;
};
// None when no provider opens the file as an archive.
std::optional<ArchiveFile> archive_file(const std::filesystem::path& path);
// Whether a file of that name opens as an archive (by the name alone).
ArchiveOpening archive_opening_by_name(const std::filesystem::path& path);

// The history location `path` names, by the provider of its place.
std::optional<HistoryLocation> history_location_of(const std::filesystem::path& path);
// The path lies in a repository's history, branch or worktree place.
bool in_history_place(const std::filesystem::path& path);

// The class of the place `path` lies in. Where it lies in places of several
// providers, an archive wins over a history, that over a snapshot, that
// over a package list.
PlaceClass classify_place(const std::filesystem::path& path);
// A folder on the disk: a path given, in no place (not inside an archive, a
// history, a snapshot or a package's list).
bool is_on_disk(const std::filesystem::path& folder);
// The nearest folder on the disk at or above `path` that is there: the
// path itself when it is one, else, for a place that is none (an archive
// opened as a folder, a repository's history), the folder holding the
// archive, the repository. None when no such folder is found (an empty or
// relative path that runs out first).
std::optional<std::filesystem::path> nearest_folder_on_disk(const std::filesystem::path& path);
// Listing the folder runs outside programs (a history, a snapshots or a
// package list), so the panel does not wait for its rows.
bool is_virtual_place(const std::filesystem::path& path);
// The rows of the folder, by the provider of its place. A plain folder's
// rows are handed to `names_read` before their facts are read (see
// read_folder); no other place's.
Result<std::vector<FolderEntry>> list_place(const std::filesystem::path& folder, bool show_hidden,
                                            NamesRead names_read = {});
// What the panel's title says of the folder: the first provider's summary
// that has one, else a plain folder. May take its time.
PlaceSummary examine_place(const std::filesystem::path& folder);

}  // namespace quendral

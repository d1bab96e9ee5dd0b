#pragma once
// The registry of place providers (core/places/place_provider.h) and the
// questions the rest of the program asks about a path through it. Plain
// folders and the places known by name until their own providers come
// (repository histories, ZFS snapshots, package lists) are built in; a
// provider of another folder is added once at start-up with
// add_place_provider (see app/shell/place_providers.cpp).

#include <filesystem>
#include <memory>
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
// The provider of archives whose place `path` lies in, or none.
std::shared_ptr<const PlaceProvider> archive_place_provider_for(const std::filesystem::path& path);
// The provider that reads and writes archives of `kind` itself, or none.
std::shared_ptr<const PlaceProvider> archive_provider_for(ArchiveKind kind);

// The class of the place `path` lies in. Where it lies in places of several
// providers, an archive wins over a history, that over a snapshot, that
// over a package list.
PlaceClass classify_place(const std::filesystem::path& path);
// Listing the folder runs outside programs (a history, a snapshots or a
// package list), so the panel does not wait for its rows.
bool is_virtual_place(const std::filesystem::path& path);
// The rows of the folder, by the provider of its place.
Result<std::vector<FolderEntry>> list_place(const std::filesystem::path& folder, bool show_hidden);
// What the panel's title says of the folder: the first provider's summary
// that has one, else a plain folder. May take its time.
PlaceSummary examine_place(const std::filesystem::path& folder);

}  // namespace quendral

#pragma once
// The thread body of a panel listing and the result it sends. Every listing
// runs on a thread of its own; a place that cannot be listed makes the job
// climb to the nearest folder above it that can be, so that the run loop
// never lists anything itself.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/channel.h"
#include "core/base/error.h"
#include "core/base/result.h"
#include "core/fs/listing_order.h"
#include "core/places/read_folder.h"

namespace quendral {

// One row of a panel listing (see core/fs/read_folder.h for its fields).
using PanelEntry = FolderEntry;

// The order a listing thread puts the entries in before it sends them.
struct ListingOrder {
  SortKey key = SortKey::Name;
  bool reversed = false;
  bool operator==(const ListingOrder&) const = default;
};

// What a listing thread sends.
struct ListingResult {
  std::filesystem::path path;         // the place listed, exactly as asked for
  std::optional<std::string> select;  // the entry to put the cursor on
  // The entries, or the system's error. When the place itself could not be
  // listed: those of the folder `climbed_to`, or its error when no folder
  // up to the root could be listed.
  Result<std::vector<PanelEntry>> result = std::vector<PanelEntry>{};
  // The order the entries are already in; none: as the system gave them.
  std::optional<ListingOrder> ordered{};
  // Only the first rows of a long listing, sent ahead of the whole of it
  // so that a panel coming to the folder can show them at once.
  bool first_rows = false;
  // Set when the place could not be listed: the nearest folder above it
  // that could (the last one tried when none could), and the first error met.
  std::optional<std::filesystem::path> climbed_to{};
  std::optional<Error> first_error{};
  // A relisting after a change on disk (relist_panels), not a listing a
  // panel asked for.
  bool relisting = false;
  // Set when the entries are the rows `patched_from` brought up to date by
  // the entries named `patched_names` (see ListingPatch): they stand only
  // while the panels still show those rows.
  std::shared_ptr<const std::vector<PanelEntry>> patched_from{};
  std::vector<std::string> patched_names{};
};

// What a relisting of a plain folder whose listing is shown may do instead
// of reading it whole: take the rows shown and bring the entries of the
// names that changed up to date (core/fs/listing_patch.h). `rows` are in
// the order the listing is given (`order`), or as the system gave them.
struct ListingPatch {
  std::shared_ptr<const std::vector<PanelEntry>> rows;
  std::vector<std::string> names;
};

// The body of a listing thread: lists `path` (climbing towards the root
// while that fails), puts the entries in `order` when given, and sends one
// ListingResult. A size order is left to the run loop, which knows the
// folder sizes measured meanwhile. A long listing given an order sends its
// first rows ahead (first_rows), found without sorting the whole, and the
// whole listing after them. A `relisting` of a folder the panels show
// already sends no rows ahead and leaves the heaps as they are (its thread
// is started behind the run loop in the processor's queue, and a walk over
// every heap's lock from there could hold the loop up). A relisting given
// a `patch` sends the rows brought up to date when that can be done, and
// lists the folder whole when not.
void panel_listing_job(Sender<ListingResult> sender, std::filesystem::path path, std::optional<std::string> select,
                       bool show_hidden, std::optional<ListingOrder> order = std::nullopt, bool relisting = false,
                       std::optional<ListingPatch> patch = std::nullopt);

}  // namespace quendral

#include "app/shell/panel_listing_job.h"

#include <span>
#include <utility>

#include "core/fs/file_kinds.h"
#include "core/fs/listing_first_rows.h"
#include "core/fs/listing_patch.h"
#include "core/history/history_places.h"
#include "core/i18n/render.h"
#include "core/places/place_registry.h"
#include "core/platform/heap_release.h"

namespace quendral {

namespace {

// A listing longer than this sends its first rows ahead; as many as the
// tallest panel shows.
constexpr std::size_t kFirstRowsFrom = 5000;
constexpr std::size_t kFirstRows = 300;
// The commits of a history sent ahead: a screen's worth.
constexpr std::size_t kFirstHistoryRows = 100;

}  // namespace

void panel_listing_job(Sender<ListingResult> sender, std::filesystem::path path, std::optional<std::string> select,
                       bool show_hidden, std::optional<ListingOrder> order, bool relisting,
                       std::optional<ListingPatch> patch) {
  ListingResult out;
  out.relisting = relisting;
  if (patch && patch->rows) {
    std::optional<RowsOrder> rows_order;
    if (order) rows_order = RowsOrder{order->key, order->reversed};
    if (auto patched = patch_folder_listing(path, *patch->rows, patch->names, show_hidden, rows_order)) {
      out.result = std::move(*patched);
      out.ordered = order;
      out.patched_from = std::move(patch->rows);
      out.patched_names = std::move(patch->names);
      out.path = std::move(path);
      out.select = std::move(select);
      sender.send(std::move(out));
      return;
    }
  }
  std::filesystem::path listed = path;
  // A long history sends its first screen while git still writes the rest.
  auto first_rows = [&](std::vector<PanelEntry> rows) {
    ListingResult ahead;
    ahead.path = path;
    ahead.select = select;
    ahead.ordered = order;
    ahead.first_rows = true;
    ahead.result = std::move(rows);
    sender.send(std::move(ahead));
  };
  auto history = history::list_history_sending_first_rows(listed, show_hidden, kFirstHistoryRows, first_rows,
                                                          [](const Message& m) { return render(m); });
  // A long plain folder in an order of names finds its first screen from
  // the names and kinds alone and sends it with the facts of those rows
  // read, while the facts of the rest are still being read.
  bool sent_ahead = false;
  auto ahead_from_names = [&](RowsBeforeFacts& read) {
    const std::span<const FolderEntry> rows = read.rows();
    if (rows.size() <= kFirstRowsFrom) return;
    const ListingPositions first = first_listing_rows(path, rows, order->key, order->reversed, kFirstRows);
    // Read once: the read of the whole folder passes these rows over.
    read.read_facts(first);
    std::vector<PanelEntry> ahead_rows;
    for (std::size_t i : first)
      if (rows[i].is_parent_row() || rows[i].mode != 0) ahead_rows.push_back(rows[i]);
    first_rows(std::move(ahead_rows));
    sent_ahead = true;
  };
  const bool by_names = !relisting && order && (order->key == SortKey::Name || order->key == SortKey::Extension);
  if (!history)
    out.result = list_place(listed, show_hidden, by_names ? NamesRead(ahead_from_names) : NamesRead());
  else
    out.result = std::move(*history);
  if (!out.result.ok()) {
    out.first_error = out.result.error();
    for (std::filesystem::path parent = parent_folder(listed); !parent.empty(); parent = parent_folder(listed)) {
      listed = std::move(parent);
      out.result = list_place(listed, show_hidden);
      if (out.result.ok()) break;
    }
    out.climbed_to = listed;
  }
  if (!sent_ahead && !relisting && order && !out.climbed_to && out.result.ok() &&
      out.result.value().size() > kFirstRowsFrom) {
    const std::vector<PanelEntry>& all = out.result.value();
    ListingResult ahead;
    ahead.path = path;
    ahead.select = select;
    ahead.ordered = order;
    ahead.first_rows = true;
    std::vector<PanelEntry> rows;
    for (std::size_t i : first_listing_rows(path, std::span<const PanelEntry>(all), order->key, order->reversed, kFirstRows))
      rows.push_back(all[i]);
    ahead.result = std::move(rows);
    sender.send(std::move(ahead));
  }
  if (order && out.result.ok()) {
    // The panel's own settings (folder sizes, differences only) do not
    // touch a name, extension or time order; the run loop keeps its hands
    // free for keys meanwhile.
    order_folder_listing(listed, out.result.value(), order->key, order->reversed, FolderSizes{});
    out.ordered = order;
  }
  const bool large = out.result.ok() && out.result.value().size() > kFirstRowsFrom;
  out.path = std::move(path);
  out.select = std::move(select);
  sender.send(std::move(out));
  // The sort's temporaries lay among the rows in the heaps of this thread
  // and its helpers; their pages go back now rather than staying resident.
  // Not after a relisting: that walk holds each heap's lock in turn, the
  // run loop's too, from a thread that stands behind the loop in the queue;
  // the next relisting takes up the same room anyway.
  if (large && !relisting) give_freed_memory_back();
}

}  // namespace quendral

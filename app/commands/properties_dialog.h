#pragma once
// The properties dialog: the facts the properties job read, as aligned
// label and value rows with a few lines of advice under them, in a message
// dialog titled with the item's name (or the number of marked items).

#include <string>

#include "app/shell/properties_job.h"
#include "core/config/key_map.h"

namespace quendral {

struct App;

// The dialog's text: one row per fact ("Location", "Type", "Size" …), the
// labels padded to the widest, then the lines about flags and, for a disk
// image, what to do next with it (which depends on whether disk images open
// like folders).
std::string properties_text(const ItemProperties& properties, const KeyTable& keys, bool disk_images_open);

// The dialog's text for several items: where they are, how many of each
// kind ("2 files, 1 folder"), and their size with the files in them.
std::string selection_properties_text(const SelectionProperties& properties);
// "3 items".
std::string selection_properties_title(const SelectionProperties& properties);

// The item's name; the whole path when it has none ("/").
std::string properties_title(const std::filesystem::path& path);

// Applies the job's event: clears "Reading properties…" from the status
// line and opens the dialog (or the error's details dialog).
void show_properties_result(App& app, PropertiesEvent event);

}  // namespace quendral

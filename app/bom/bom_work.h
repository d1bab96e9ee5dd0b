#pragma once
// The bill view's heavier keys run on jobs the view owns, so a large bill
// never holds the screen: grouping the bill another way rates it again, and
// comparing reads and rates the other bill. The view keeps its keys
// meanwhile and takes the result when it comes; a second request while one
// runs is let go, and closing the view lets the run go.

#include <filesystem>

#include "core/bom/bom_tree.h"

namespace quendral {

struct App;

namespace modal {
struct BomScreen;
}

// Compares the shown bill with the one at `older`, its older version.
void start_bom_compare(App& app, modal::BomScreen& screen, const std::filesystem::path& older);

// Groups the bill by `mode`, the cursor kept on its item and a comparison
// made again.
void start_bom_regroup(App& app, modal::BomScreen& screen, bom::GroupingMode mode);

}  // namespace quendral

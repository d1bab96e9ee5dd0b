#pragma once
// The bill view's heavier keys run on jobs the view owns, so a large bill
// never holds the screen: grouping the bill another way rates it again, and
// comparing reads and rates the other bill. One runs at a time; the view
// keeps its keys meanwhile, and what they ask of a run waits for the one
// that is out. A run's result is taken into the view as it stands by then:
// a new grouping brings only its tree, the filters, the search, the hide
// or dim choice and the item under the cursor staying as the keys left
// them. Closing the view lets the run go.

#include <filesystem>

#include "core/bom/bom_tree.h"

namespace quendral {

struct App;

namespace modal {
struct BomScreen;
}

// Compares the shown bill with the one at `older`, its older version: at
// once, or after the run that is out.
void start_bom_compare(App& app, modal::BomScreen& screen, const std::filesystem::path& older);
// Lets go of a comparison asked for whose result has not come yet (the c
// key again); false when none is on its way.
bool drop_coming_comparison(modal::BomScreen& screen);

// Groups the bill by `mode`, the cursor kept on its item and a comparison
// made again: at once, or after the run that is out. Asked again before
// the view has it, only the last mode asked is grouped by.
void start_bom_regroup(App& app, modal::BomScreen& screen, bom::GroupingMode mode);
// The grouping the view has, or the one it was last asked for while it is
// grouped anew.
bom::GroupingMode asked_grouping(const modal::BomScreen& screen);

}  // namespace quendral

#pragma once
// The actions that move the cursor, switch or swap the panels, mark
// entries, order a listing, and the quick search.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "core/config/action.h"
#include "app/shell/panel_selection.h"
#include "core/fs/listing_order.h"

namespace quendral {

struct App;
struct Panel;
struct Panels;

// Marks or unmarks one entry (never the parent row), keeping the marked size.
void toggle_mark(Panel& panel, std::size_t index);

// up, down, page_up, page_down, home and end on the active panel; the index
// is clamped to the listing.
void move_cursor(Panels& panels, Action action);
void go_parent(App& app);
void switch_panel(Panels& panels);
void swap_panels(Panels& panels);
void same_dir(App& app);
void toggle_panels(App& app);
void toggle_hidden(App& app);
// refresh (Ctrl+R): lists both panels again and measures their folders'
// sizes afresh.
void refresh_panels(App& app);
// Lists both panels again (no name to select).
void reload_panels(App& app);

// The sort actions: the same kind again flips the order.
void sort_panel(Panels& panels, SortKey key);
// folder_sizes: measures the sub-folders of the active panel afresh on a
// thread of their own, even with the setting off; the sizes show as they come.
void measure_folder_sizes(App& app);

void mark_and_down(Panels& panels);
void mark_all(Panels& panels);
void invert_marks(Panels& panels);
// mark_group and unmark_group: the pattern prompt.
void open_mark_group_prompt(App& app, bool mark);
// Counts the marked total again from the marks.
void recount_marked_size(Panel& panel);

// Puts the cursor on the first entry whose name begins with the quick-search text.
void jump_to_quick_search(App& app);
// copy_path: the entry's path, quoted for the user's shell, onto the command line.
void copy_path_to_command_line(App& app);

}  // namespace quendral

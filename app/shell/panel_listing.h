#pragma once
// Listing the panels. Every listing runs on a thread of its own and sends a
// ListingResult on the listing stream of the App's job registry. For a
// plain folder the run loop waits up to the panels' listing wait (150 ms)
// for the answer, so that a quick folder is shown at once; whatever comes
// later is applied by the job pump through apply_listing_result. A listing
// that fails climbs, on its thread, to the nearest ancestor that can be
// listed, and the panel moves there.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/panel.h"
#include "core/base/channel.h"
#include "core/base/hook.h"
#include "core/base/path_prefix.h"
#include "core/base/result.h"
#include "core/places/place_registry.h"

namespace quendral {

struct App;
struct ListingResult;  // what a listing thread sends (app/shell/panel_listing_job.h)

// A sending end of the stream of the panel listings, which the first
// listing opens in the App's job registry: every listing thread sends on
// it, and the pump applies what arrives through apply_listing_result.
Sender<ListingResult> listing_sender(App& app);

// A panel for a path from the command line. A path naming an existing
// regular file gives a panel on its parent folder and the file's name (for
// the cursor); any other path (a folder, a missing path, one whose status
// cannot be read) gives a panel on that path and no name.
std::pair<Panel, std::optional<std::string>> new_panel(const std::filesystem::path& path);

// Two paths naming the same place, compared component by component
// (trailing separators do not count).
bool same_place(const std::filesystem::path& a, const std::filesystem::path& b);

// The name of the first component of `below` under `folder`, when `below`
// lies under it: the entry a panel that goes up from `below` to `folder`
// puts its cursor on.
std::optional<std::string> child_left_behind(const std::filesystem::path& below, const std::filesystem::path& folder);


// Lists the panel of `side` (0 left, 1 right) again. Without `select` the
// cursor stays on the name it is on. Waits up to `app.panels().listing_wait` for a
// plain folder; applies results of older listings that arrive meanwhile.
// On a time-out the status line says the folder is being worked on (and a
// panel listed for the first time gets a lone ".." row).
void load_panel_listing(App& app, unsigned side, std::optional<std::string> select);

// Lists the panels of `sides` again after their folder changed on disk,
// without waiting: one listing serves every panel that shows the folder, and
// when it arrives each such panel's cursor stays on the entry it is on then,
// with the marks made meanwhile kept. A folder whose relisting still runs
// is not listed a second time beside it: the change is taken in by one more
// listing when the running one arrives. Given the `names` of the entries
// that changed (in the one folder the sides show), the listing thread
// brings just those up to date in the rows the panels show, unless they are
// many (more than the panels' changed_names_limit and a fifth of the rows);
// the result stands only while the panels still show those rows, and is
// made again on the rows they show otherwise.
void relist_panels(App& app, const std::vector<unsigned>& sides,
                   std::optional<std::vector<std::string>> names = std::nullopt);

// After relist_panels: the panel's cursor goes to the entry named `name`
// when the relisting comes (and at once when the name is listed already),
// also when a relisting that was running then still lacked it.
void select_when_relisted(Panel& panel, std::string name);

// Settles a panel whose entries were just replaced: differences only,
// order (unless `in_order`: the entries already are in the panel's order),
// known folder sizes of archive places, marks kept by path, marked size,
// cursor clamped, then moved to `select` when it names an entry.
void read_panel_entries(Panel& panel, const std::optional<std::string>& select, bool in_order = false);

// Puts the cursor on the first entry named `name`, else on the first whose
// path ends in a component equal to it. False when there is none.
bool select_by_name(Panel& panel, const std::string& name);

// Sorts the panel's entries again, keeping the cursor on the same name.
void resort_keep_cursor(Panel& panel);

// Installs a listing result into every panel that shows its place. A place
// that could not be listed moves such a panel to the folder the listing
// climbed to, keeping the first error as its listing error; an error
// without a folder climbed to moves it to the parent folder and lists it
// there. A relisting that arrives after its folder changed again starts
// the next one. Rows no panel shows any more are freed off the run loop.
void apply_listing_result(App& app, ListingResult result);

// Applies every listing result that has arrived. The job pump's step.
// True when one did.
bool drain_listing_results(App& app);

// The panels (0 left, 1 right, in that order) that show a folder affected by
// one of the changed paths: a changed path lies in or at the panel's folder
// or its repository root, as shown or with links resolved. A change above a
// panel's folder does not affect it.
std::vector<unsigned> panels_showing_changed(const App& app, const std::vector<std::filesystem::path>& changed);

// Lists both panels at start-up, the two folders at once, and waits for
// both as load_panel_listing waits for one. When the right panel shows the
// same place as the left, it takes a copy of the left panel's listing
// instead of a second one, its cursor on the file it names. What the panels know of
// their repositories is not asked for: the caller starts those jobs
// (start_panel_info_jobs) once the first frame is out.
void list_panels_at_start(App& app, const std::optional<std::string>& left_select,
                          const std::optional<std::string>& right_select);

// list_panels_at_start in two halves, so that a start does the rest of its
// set-up while the folders are read: the listings begun, then waited for.
struct PanelsAtStart {
  bool one_folder = false;  // the right panel takes a copy of the left one's listing
};
PanelsAtStart begin_panels_at_start(App& app, const std::optional<std::string>& left_select,
                                    const std::optional<std::string>& right_select);
void finish_panels_at_start(App& app, const PanelsAtStart& start);

// Builds both panels from the start paths (new_panel) and begins their
// listings (begin_panels_at_start); finish_panels_at_start waits for them.
PanelsAtStart start_panels(App& app, const std::filesystem::path& left, const std::filesystem::path& right);

// The hook "shell.archive_password_prompt": the password prompt of a locked
// archive a panel was sent into, for the panel of `side` ("try again" when
// the panel went there with a password just given), a dialog
// (ask_archive_password, app/dialogs/archive_password_prompt.h) that
// install_program_hooks installs.
extern Hook<void(App&, unsigned side, const std::filesystem::path&, bool again)> archive_password_prompt_hook;

}  // namespace quendral

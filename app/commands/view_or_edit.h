#pragma once
// The view, edit and edit-here actions on the item under the active panel's
// cursor. Editing refuses read-only places and then opens the editor;
// viewing inside an archive unpacks the member first, and elsewhere tries
// the special views of the file's kind in a fixed order before the viewer.

#include <filesystem>
#include <optional>
#include <string>

#include "app/commands/file_kind_views.h"
#include "core/config/action.h"

namespace quendral {

struct App;

// Nothing happens without an entry under the cursor or on a folder.
void view_or_edit_item(App& app, Action action);

// Views one file inside an archive: unpacked into the peek folder on a job
// (the status line names it, Esc stops it), then shown in the viewer (or
// the `viewer` program); a locked archive asks for its password once the
// job has found it locked.
void view_archive_member(App& app, const std::filesystem::path& member);

// The view, edit and edit-here actions on a file inside an archive, as the
// panel does them there: viewing peeks at the member, editing says how to
// copy it out. False, and nothing done, when `path` lies in no archive.
bool view_or_edit_archive_member(App& app, Action action, const std::filesystem::path& path);

// Why editing `path` is refused, as the status line says it: a member of an
// archive (copy it out with F5), a file of a history or a snapshot (read
// only); none where it may be edited.
std::optional<std::string> edit_refusal(const std::filesystem::path& path);

// Goes on down F3's chain of special views after `done` (a kind whose view
// ran on a job and found nothing to show), ending in the viewer.
void view_item_after(App& app, const std::filesystem::path& path, FileKindView done);

}  // namespace quendral

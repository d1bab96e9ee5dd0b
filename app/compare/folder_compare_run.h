#pragma once
// The folder compare as the panels take part in it: both panels' folders
// walked on a job thread, the one compare shared by both panels. While it
// runs the status line counts the entries looked at, ten times a second,
// and the panels' badges grow with its records; once it ends the status
// line holds its summary, and panels that show the differences only are
// listed again so that the final marks hide what is the same.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quendral {

struct App;
struct FolderCompare;
struct FolderCompareResults;

// Compares the folders the two panels show now (byte by byte when
// `by_content`, else by size and date), in place of the compare they held;
// each panel keeps its choice of showing the differences only. A `prefix`
// (a sync's result) stands, with " · ", before its progress and its end.
void start_folder_compare(App& app, bool by_content, std::optional<std::string> prefix = std::nullopt);

// Compares again the folders of the compare both panels hold, as it was
// made (by content or not), with `prefix` as start_folder_compare takes it,
// when one of the `changed` paths lies at or below one of its folders, or
// none is given; false when they hold none or it is not compared again.
bool compare_shown_again(App& app, std::optional<std::string> prefix,
                         const std::vector<std::filesystem::path>& changed);

// The compare both panels hold, or none.
FolderCompare* panels_folder_compare(App& app);

// The summary of a finished compare: its parts joined by " · ". Give it
// the locked results.
std::string compare_summary_text(const FolderCompareResults& results);

// What the status line says of a finished compare ("Stopped", or the
// summary); none while it runs.
std::optional<std::string> compare_final_text(const FolderCompare& compare);

// Both panels listed again, with their information and folder sizes: after
// the differences-only choice or the marks it filters by changed.
void relist_compared_panels(App& app);

}  // namespace quendral

#pragma once
// Switching the work tree to a listed branch and making a new branch: the
// commands ask first (a confirmation, a name prompt); the answers run git on
// a job, then list both panels again and say what git said, or open the
// error in the details dialog.

#include <filesystem>
#include <optional>
#include <string>

namespace quendral {

struct App;

// Alt+S: asks before switching to the branch under the cursor of a branch list.
void switch_branch_command(App& app);
// Asks for the name of a new branch, from the listed branch under the cursor
// or from the current commit.
void new_branch_command(App& app);

// The yes to the switch question.
void start_branch_switch(App& app, std::filesystem::path folder, std::string entry);
// The name typed into the new-branch prompt.
void answer_new_branch(App& app, std::filesystem::path folder, std::optional<std::string> from,
                       const std::string& text);

}  // namespace quendral

#pragma once
// Every hg process the program starts is prepared here: plain output
// (HGPLAIN), the repository's own hgrc never read (HGRCSKIPREPO), UTF-8,
// no prompts. And the gate every Mercurial operation passes first: hg
// installed and at least 5.4, else the "hg-missing" notice is offered.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/base/result.h"
#include "core/platform/process_command.h"

namespace quendral::vcs {

// "hg --noninteractive" in `folder` with HGPLAIN=1, HGRCSKIPREPO=1 and
// HGENCODING=utf-8; standard input on the null device.
ProcessCommand hg_command(const std::filesystem::path& folder);

// The check above, run once per process.
bool hg_version_ok();
// hg is found and new enough; otherwise the missing flag is set.
bool hg_usable();

// The error of every operation that found hg missing or too old.
Error hg_missing_error();
// The error of an operation outside any Mercurial repository.
Error no_hg_repository();

// Runs an hg command that changes the work tree: its output trimmed, or
// its standard error (or "hg failed") as the error.
Result<std::string> run_hg_action(const ProcessCommand& command);

}  // namespace quendral::vcs

#pragma once
// A compact overview of a software project for Ask: each manifest, build
// and CI file with what the project uses, then every file of code with a
// one-line summary from its header comment and its public items, within a
// byte budget.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quendral {

// Empty when `root` is no project (no ".git" and no project marker among
// its entries). Folders named in `skip_folders`, hidden folders (but
// .github) and build and dependency folders are not entered; links are
// never followed and only regular files are read.
std::string project_overview(const std::filesystem::path& root, std::uint64_t budget,
                             const std::vector<std::string>& skip_folders);

}  // namespace quendral

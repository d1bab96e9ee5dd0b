#pragma once
// Whether a file name marks the root or build description of a software
// project: a manifest, a build file, a solution file.

#include <string_view>

namespace quendral {

// Exact and case-sensitive: "Cargo.toml" is a marker, "cargo.toml" is not.
// Also any "requirements*.txt" and any name ending in .csproj, .fsproj,
// .vbproj, .sln, .cabal, .gemspec, .nimble or .podspec.
bool is_project_marker(std::string_view name);

}  // namespace quendral

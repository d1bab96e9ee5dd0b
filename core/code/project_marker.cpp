/*
 * Decides from a file name alone, without touching the disk, whether the file marks a software
 * project. The name is tried against a table of whole names, then the requirements pattern, then a
 * table of endings.
 */
#include "core/code/project_marker.h"

#include <algorithm>
#include <iterator>

namespace quendral {
namespace {

// A name added here also makes its folder count as a project root. To list what such a file uses,
// project_line needs a branch for it.
constexpr std::string_view kMarkers[] = {
    "go.mod",          "Pipfile",         "pom.xml",          "Gemfile",           "mix.exs",
    "setup.py",        "Makefile",        "setup.cfg",        "deno.json",         "flake.nix",
    "build.zig",       "Cargo.toml",      "Dockerfile",       "stack.yaml",        "meson.build",
    "compose.yml",     "DESCRIPTION",     "package.json",     "build.gradle",      "pubspec.yaml",
    "compose.yaml",    "Project.toml",    "rebar.config",     "dune-project",      "composer.json",
    "Package.swift",   "Containerfile",   "pyproject.toml",   "CMakeLists.txt",    "settings.gradle",
    "build.gradle.kts", "docker-compose.yml", "settings.gradle.kts", "docker-compose.yaml",
    "Directory.Packages.props"};

constexpr std::string_view kSuffixes[] = {".csproj", ".fsproj", ".vbproj", ".sln",
                                                       ".cabal",  ".gemspec", ".nimble", ".podspec"};

}  // namespace

// Expects the last part of a path: "a/Cargo.toml" misses the table of whole names, though
// "a/x.csproj" still matches by its ending.
bool is_project_marker(std::string_view name) {
  if (std::find(std::begin(kMarkers), std::end(kMarkers), name) != std::end(kMarkers)) return true;
  if (name.starts_with("requirements") && name.ends_with(".txt")) return true;
  return std::any_of(std::begin(kSuffixes), std::end(kSuffixes), [&](std::string_view s) { return name.ends_with(s); });
}

}  // namespace quendral

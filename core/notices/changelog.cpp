/*
 * Keeps the whole changelog page as one constant text in the program and gives out a view of it.
 * The page is data as well as prose: parse_changelog in news.cpp looks for its "# Changelog"
 * heading and takes one entry from each version row, so a change to the heading or the row layout
 * changes what is found.
 */
#include "core/notices/changelog.h"

namespace quendral {

namespace {

// The page as it stands in docs/; keep a version row on one line, with "\|"
// for a bar inside its cell.
constexpr std::string_view kChangelog = R"md([Quendral](../README.md) · [Documentation](README.md)

# Changelog

Every version of Quendral, newest first, with its date and what it brought.
`quendral --whats-new` shows the versions you have not seen yet.

## Unreleased

Nothing yet.

## Versions

| Version | Date | What's new |
|---|---|---|
| **2.34.0** | 2026-12-12 | **First release.** The command line `quendral [LEFT] [RIGHT]` is checked before anything starts: a folder that does not exist or a misspelt option is refused, with a suggestion such as *did you mean --help?* `--help` and `--version` answer at once; `--paths` shows where the configuration, the state, the cache, the name index, the search store, the models, the previews and the archive looks are kept; `--whats-new` shows what the versions since you last looked brought; `--hints reset` shows the hints again. The state file `state.json` keeps what the program remembers between runs, private to you; a damaged one is moved aside as `state.json.bad`, never lost. Options whose features are not in this build yet say so and end with status 1. |

---
[Quendral](../README.md) · [Documentation](README.md)
)md";

}  // namespace

// The view points into static storage, so it and any slice of it stay valid until the program
// ends.
std::string_view changelog_text() { return kChangelog; }

}  // namespace quendral

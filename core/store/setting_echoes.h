#pragma once
// The archive and exclusion echoes: whether archive members are indexed, and
// which file-name patterns are kept out of the text index. When either
// differs from the value the store remembers, the rows that no longer belong
// go and those that now belong are made to come back, in one transaction.

#include <string>
#include <vector>

#include "core/base/result.h"
#include "core/store/search_store.h"

namespace quendral {

// "archives" = "2" (on) or "0" (off). Any change deletes every archive
// member with its text and vectors; turning archives on marks every archive
// (modified -1) so that the walk lists it again.
Status apply_archives_setting(SearchStore& store, bool archives);

// "exclude" = the names joined by line feeds. Patterns (names with "*", "?"
// or ".") no longer listed send their text-less files back to reading; newly
// listed ones drop the text, vectors and positions of the files they match,
// which stay known as read without text. Names are matched against every
// path component after a "/" or "\" by SQLite's GLOB, letters case-sensitive.
Status apply_exclude_setting(SearchStore& store, const std::vector<std::string>& names);

}  // namespace quendral

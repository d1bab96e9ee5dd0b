#pragma once
// The long-files echo: the store remembers, as compact JSON in meta
// "long_files", the rule its rows were made under. When the rule in force
// differs, files now read whole are marked (and queued for reading or
// embedding again where their stored text or vectors fall short), and files
// no longer read whole are trimmed back after the rule is stored.

#include <optional>
#include <string>

#include "core/base/result.h"
#include "core/config/search_config.h"
#include "core/store/long_files_cost.h"
#include "core/store/whole_files_trim.h"

namespace quendral {

// "everything" exactly when long_files reads "everything"; the lists copied
// in their order.
LongFilesRule long_files_rule_from_config(const SearchConfig& config);

// {"everything":false,"whole":[],"sample":[]}: the members in that order,
// no spaces; none when a folder is not valid UTF-8.
std::optional<std::string> long_files_rule_text(const LongFilesRule& rule);

// `read_as_plain_text` tells the files no document reader takes; `cap`
// rebuilds the text of a trimmed file.
Status apply_long_files_setting(SearchStore& store, const LongFilesRule& rule, const PlainTextTest& read_as_plain_text,
                                const TextCapper& cap);

}  // namespace quendral

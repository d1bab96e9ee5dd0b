#pragma once
// Writes what reading a set of files gave into the store in one
// transaction: whether each has text (and was read whole), its full-text
// row, and the time text was last stored. The reading pass calls it per batch and per archive, the
// transcription worker with one file whose transcript is done.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/base/result.h"
#include "core/store/search_store.h"

namespace quendral {

struct FileText {
  std::int64_t id = 0;
  std::optional<std::string> text;
  // Set by the reading pass: whether the file was read whole, stored in the
  // same update (`whole` = its modification time when read whole, else
  // NULL). Unset leaves `whole` as it is.
  std::optional<bool> whole = std::nullopt;
};

// After the commit a file has `has_text` 1 exactly when it has a `text`
// row. Any error rolls the whole call back. An empty list only begins and
// commits. Takes the store lock for the whole transaction.
Status store_file_text(SearchStore& store, const std::vector<FileText>& texts);

}  // namespace quendral

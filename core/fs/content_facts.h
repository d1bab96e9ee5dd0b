#pragma once
// The facts of a file's content that the properties view lists under the
// basic ones (a picture's size, a model's layers, the messages of a
// mailbox …). Each kind of file is read by the subsystem that knows it; a
// subsystem registers its reader here, and the properties job asks them in
// the order they came. Without a reader for the kind, the file has no facts.

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "core/base/message.h"
#include "core/places/fact_row.h"

namespace quendral {

// The facts of the item. `regular`: the item, links followed, is a regular
// file. None when no reader knows the kind.
using ContentFactsReader =
    std::function<std::optional<std::vector<FactRow>>(const std::filesystem::path& path, bool regular)>;

// Adds a reader after those registered before it.
void register_content_facts_reader(ContentFactsReader reader);
// Forgets every registered reader (tests).
void clear_content_facts_readers();

// The disk image facts of a file whose name is a disk image's, by the
// registered disk-image reader; none while there is none.
using DiskImageFactsReader = std::function<std::optional<std::vector<FactRow>>(const std::filesystem::path& path)>;
void register_disk_image_facts_reader(DiskImageFactsReader reader);
std::optional<std::vector<FactRow>> disk_image_facts_rows(const std::filesystem::path& path);

// The content facts, by the first rule that applies: a later part of a
// split 7z archive gives its "Part" row (by name); otherwise the first
// registered reader that answers.
std::optional<std::vector<FactRow>> content_facts(const std::filesystem::path& path, bool regular);

}  // namespace quendral

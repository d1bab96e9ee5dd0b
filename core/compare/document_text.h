#pragma once
// The plain text of a document (PDF, office files, e-books, mail, diagrams
// ...) for the documents compare, through the extractor chosen for the
// file's name.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace quendral {

// The most of a document that is read for its text, and the most text kept.
inline constexpr std::uint64_t kDocumentReadBudget = 268'435'456;
inline constexpr std::uint64_t kDocumentTextCap = 4'194'304;

// The document's text, at most `text_cap` bytes cut at a character
// boundary, or nothing when none can be had (an empty file, a kind no
// extractor reads, a file over the read budget for most kinds). Blocks.
std::optional<std::string> extract_file_text(const std::filesystem::path& path, std::uint64_t size,
                                             std::uint64_t read_budget, std::uint64_t text_cap);

}  // namespace quendral

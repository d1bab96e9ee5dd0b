#pragma once
// E-books through calibre: F3 on a book shows its text (after a question,
// converted once and cached), and the action convert_ebook writes the
// marked books as EPUB, AZW3 or PDF beside them. The action's key pressed
// while a conversion runs stops it.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quendral {

struct App;

// The action convert_ebook: the marked books (or the one under the
// cursor), then the menu of formats.
void convert_ebook_command(App& app);

// F3 on a book calibre reads, with e-books turned on: the question whose
// yes shows its text. False when the file is no such book, and when e-books
// are off, after the status line says so and where to turn them on: F3 then
// goes on and views the file.
bool view_ebook(App& app, const std::filesystem::path& path);

// Asks before showing the book; refused while calibre is busy.
void start_ebook_conversion(App& app, const std::filesystem::path& book);

// The job itself: reading the first book (no format) or converting them all.
void start_ebook_job(App& app, std::vector<std::filesystem::path> books, std::optional<std::string> format);

}  // namespace quendral

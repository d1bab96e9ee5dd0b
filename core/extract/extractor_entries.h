#pragma once
// The entries `extractor_for` chooses from. Each takes a path and a read
// limit in bytes (all ones: none) and gives the file's text, or none when it
// cannot be read, is larger than the entry accepts or holds no text.

#include <cstdint>
#include <optional>
#include <string>

#include "core/extract/text_sink.h"

namespace quendral {

using EntryText = std::optional<std::string>;

// Game records and their companions.
EntryText extract_game_records(const std::string& path, std::uint64_t limit);
EntryText extract_nothing(const std::string& path, std::uint64_t limit);
EntryText extract_sgf_games(const std::string& path, std::uint64_t limit);

// Readers of outside programs (LibreOffice, calibre, Ghostscript, tesseract)
// and of the document server (tika_server.h); dBASE tables.
EntryText extract_via_libreoffice(const std::string& path, std::uint64_t limit);
EntryText extract_via_calibre(const std::string& path, std::uint64_t limit);
EntryText extract_postscript(const std::string& path, std::uint64_t limit);
EntryText extract_picture_text(const std::string& path, std::uint64_t limit);
EntryText extract_via_tika(const std::string& path, std::uint64_t limit);
EntryText extract_dbase_table(const std::string& path, std::uint64_t limit);

// PDF: the text layer, through the reader the PDF library registers.
EntryText extract_pdf(const std::string& path, std::uint64_t limit);

// Diagram sources: relation sentences, then the source itself.
EntryText extract_markdown_diagrams(const std::string& path, std::uint64_t limit);
EntryText extract_mermaid(const std::string& path, std::uint64_t limit);
EntryText extract_plantuml(const std::string& path, std::uint64_t limit);
EntryText extract_graphviz(const std::string& path, std::uint64_t limit);

// Mail files and mailboxes.
EntryText extract_mail(const std::string& path, std::uint64_t limit);

// Structured documents.
EntryText extract_notebook_or_drawio(const std::string& path, std::uint64_t limit);
EntryText extract_html_or_epub(const std::string& path, std::uint64_t limit);
EntryText extract_presentation(const std::string& path, std::uint64_t limit);
EntryText extract_spreadsheet(const std::string& path, std::uint64_t limit);
EntryText extract_word_processing(const std::string& path, std::uint64_t limit);
EntryText extract_rtf(const std::string& path, std::uint64_t limit);
EntryText extract_outlook_message(const std::string& path, std::uint64_t limit);

// The readers behind extract_spreadsheet and extract_html_or_epub, into a
// sink the caller sets up: a view that shows the document whole gives it a
// cap of its own and afterwards asks `text_sink_was_cut`. False when the
// file cannot be read as such a document.
bool read_spreadsheet(const std::string& path, std::uint64_t limit, TextSink& sink);
bool read_html_or_epub(const std::string& path, std::uint64_t limit, TextSink& sink);

// The text itself, or none when it is empty after trimming white space.
EntryText unless_blank(std::string text);

}  // namespace quendral

#pragma once
// One XML part of a word-processing package (Office Open XML or
// OpenDocument text) walked event by event into a text sink, leaving out
// what the author hid: hidden runs and styles, hidden sections, tracked
// deletions and moves, change histories, comment authors and dates. The
// styles met on the way are kept for the parts that follow.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/extract/checked_text_reader.h"
#include "core/extract/style_table.h"
#include "core/extract/text_sink.h"

namespace quendral {

// The elements of one dialect. A name matches an element's full name or
// its local name, case-sensitively ("p" any paragraph, "m:r" only itself).
struct WordReplacement {
  std::string_view element;
  std::string_view text;
};

struct WordFormat {
  std::span<const std::string_view> parts;  // part stems in reading order
  std::span<const std::string_view> text_elements;
  std::span<const std::string_view> break_elements;
  std::span<const WordReplacement> replacements;
  std::string_view cell;
  std::string_view row;
  std::span<const std::string_view> skipped;
  bool open_document = false;
};

const WordFormat& office_open_xml_format();
const WordFormat& open_document_format();

// The styles of one document, shared by all its parts.
struct WordStyles {
  std::optional<std::string> default_paragraph_style;
  StyleTable styles;
  StyleVisibility default_hidden = StyleVisibility::Undecided;
};

// Walks the whole part into `sink`, updating `styles`. Stops at the end,
// at a syntax error, once the sink holds DOCUMENT_TEXT_CAP bytes, or when
// its deadline has passed (then `over_time` is set); never fails.
void walk_word_part(CheckedTextReader& reader, const WordFormat& format, TextSink& sink, WordStyles& styles);

}  // namespace quendral

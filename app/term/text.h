#pragma once
// Styled text for drawing: a span is a run of text in one style, a line is a
// row of spans.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/term/style.h"

namespace quendral::term {

enum class Alignment : uint8_t { Left, Center, Right };

struct Span {
  std::string content;
  Style style;
};

struct Line {
  std::vector<Span> spans;
  Style style;  // laid under every span's own style
  std::optional<Alignment> alignment;  // unset: the container's alignment

  Line() = default;
  Line(std::string text, Style s = {}) { spans.push_back(Span{std::move(text), s}); }  // NOLINT
  Line(const char* text, Style s = {}) : Line(std::string(text), s) {}                 // NOLINT
  Line(std::vector<Span> s) : spans(std::move(s)) {}                                   // NOLINT

  Line& aligned(Alignment a) { alignment = a; return *this; }
  size_t width() const;  // display columns of all spans
  std::string plain() const;
};

}  // namespace quendral::term

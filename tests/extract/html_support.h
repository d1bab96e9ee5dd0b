#pragma once
// Markup text fed to the streaming converter in pieces of a chosen size.

#include <algorithm>
#include <string>
#include <string_view>

#include "core/extract/html_to_text.h"

namespace quendral::testing {

class PiecewiseSource final : public HtmlTextSource {
 public:
  PiecewiseSource(std::string_view text, std::size_t piece) : text_(text), piece_(std::max<std::size_t>(piece, 1)) {}
  bool fill(std::string& buffer) override {
    const std::string_view next = text_.substr(at_, piece_);
    buffer.append(next);
    at_ += next.size();
    return at_ < text_.size();
  }

 private:
  std::string_view text_;
  std::size_t piece_;
  std::size_t at_ = 0;
};

// The text of `html` converted in one pass over the whole of it.
inline std::string html_one_pass(std::string_view html, bool keep_title = true) {
  TextSink sink;
  HtmlTokenizer t{html};
  html_to_sink(t, sink, keep_title);
  return sink.text;
}

}  // namespace quendral::testing

#pragma once
// The rewrites the page preparation makes to content before the
// interpreter reads it: a quick look for signs of hidden text; the quote
// operators turned into T* and Tj, inline images dropped and ActualText
// spans marked; and hidden-text markers written around the text-showing
// operations a mask names.

#include <optional>
#include <string>
#include <string_view>

#include "core/pdf/content_stats.h"
#include "core/pdf/signal_marker.h"

namespace quendral::pdf {

// Whether decoded content shows a sign of hidden text: a white fill or
// stroke colour (g, rg, k, sc, scn and their stroke forms), or render mode
// 3 or 7.
bool content_may_hide_text(std::string_view content);

// Whether the content holds a quote operator (' or ") standing as one, or
// the bytes "ActualText".
bool needs_operation_rewrite(std::string_view content);

// The content with ' and " as T* and Tj, inline images dropped, and each
// outermost marked-content span with an ActualText string framed by marker
// paths; none when it does not parse.
std::optional<std::string> rewrite_operations(std::string_view content, const SignalMarker& marker);

// The content with hidden-on and hidden-off markers placed so that the
// text-showing operations whose mask byte is 1 are hidden (none draws
// across a Do); inline images dropped. None when it does not parse.
std::optional<std::string> write_hidden_markers(std::string_view content, const HiddenTextMask& mask,
                                                const SignalMarker& marker);

}  // namespace quendral::pdf

/*
 * Turns HTML into readable text in a TextSink, from a buffer or from a source read in pieces.
 * html_to_sink takes token after token: text has its outer white space reduced, tags become
 * breaks, tabs or nothing, and some elements are skipped or handled whole. When it needs bytes the
 * buffer lacks, it leaves the tokenizer at the start of the unfinished construct and marks it
 * incomplete. stream_html_to_sink then drops the converted bytes, reads more and tries again; a
 * construct that outgrows the pending limit is worked through piecemeal in a StreamMode. Both stop
 * once the sink is past its cap.
 */
#include "core/extract/html_to_text.h"

#include <algorithm>

#include "core/base/utf8.h"
#include "core/extract/html_reference.h"
#include "core/text/utf8_cut.h"
#include "core/text/letter_class.h"
#include "core/text/white_space.h"

namespace quendral {
namespace {

constexpr int kMarkerLookAhead = 8;

bool sink_past_cap(const TextSink& sink) { return sink.text.size() > sink.cap; }

bool last_is_white(const TextSink& sink) { return sink.last_char && is_white_space(*sink.last_char); }

// CDATA content is literal, so unlike push_html_text this decodes no references.
void push_raw_capped(TextSink& sink, std::string_view data) {
  const std::size_t held = sink.text.size();
  const std::size_t limit = html_sink_limit(sink);
  const std::size_t room = held >= limit ? 0 : limit - held;
  if (data.size() > room) data = data.substr(0, utf8_cut(data, room));
  if (!data.empty()) text_sink_push(sink, data);
}

void push_text_run(TextSink& sink, std::string_view run) {
  const std::string_view trimmed = trim_white_space(run);
  const bool leading = !run.empty() && white_space_length_at(run, 0) > 0 && trimmed.data() != run.data();
  const bool trailing = !trimmed.empty() && trimmed.data() + trimmed.size() != run.data() + run.size();
  // White space at the start, or a run of nothing else, becomes one space, and none when the sink
  // already ends in white space; white space between words stays as written.
  if ((leading || trimmed.empty()) && !run.empty() && !last_is_white(sink)) {
    text_sink_push(sink, " ");
    if (sink_past_cap(sink)) return;
  }
  if (!trimmed.empty()) push_html_text(sink, trimmed);
  if (sink_past_cap(sink)) return;
  if (trailing) text_sink_push(sink, " ");
}

// Start and end tags both come here: a cell gets a tab on each side, while other breaks in a row
// give one line feed.
void push_break(TextSink& sink, std::string_view name) {
  const std::string_view local = local_name(name);
  if (is_inline_element(local)) return;
  if (ascii_iequal(local, "td") || ascii_iequal(local, "th")) {
    text_sink_push(sink, "\t");
    return;
  }
  if (!sink.last_char || *sink.last_char != U'\n') text_sink_push(sink, "\n");
}

// Up to 8 bytes of digits, of the letters i, v and x, or of anything in square brackets: "12",
// "iv" and "[a]" pass, "IV" and "*" do not.
bool is_marker(std::string_view text) {
  if (text.empty() || text.size() > 8) return false;
  if (std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return true;
  if (std::all_of(text.begin(), text.end(), [](char c) { return c == 'i' || c == 'v' || c == 'x'; })) return true;
  return text.front() == '[' && text.back() == ']';
}

enum class LookAhead { Marker, NoMarker, NeedMore };

// Reads on from behind an "a" or "sup" start tag for a note marker.
LookAhead look_for_marker(const HtmlTokenizer& t, std::string_view opening, std::string_view& marker,
                          std::size_t& after) {
  // Works on a copy, so the caller's tokenizer stays behind the opening tag and the content can
  // still be read as ordinary text.
  HtmlTokenizer ahead = t;
  std::optional<std::string_view> text;
  for (int n = 0; n < kMarkerLookAhead; ++n) {
    const HtmlToken tok = next_html_token(ahead);
    switch (tok.kind) {
      case HtmlTokenKind::End:
        return ahead.incomplete ? LookAhead::NeedMore : LookAhead::NoMarker;
      case HtmlTokenKind::CData:
        return LookAhead::NoMarker;
      case HtmlTokenKind::Text:
        if (text) return LookAhead::NoMarker;
        text = trim_white_space(tok.text);
        break;
      case HtmlTokenKind::EndTag:
        if (ascii_iequal(tok.name, opening)) {
          if (!text || !is_marker(*text)) return LookAhead::NoMarker;
          marker = *text;
          after = ahead.position;
          return LookAhead::Marker;
        }
        [[fallthrough]];
      case HtmlTokenKind::StartTag:
        if (!is_inline_element(local_name(tok.name))) return LookAhead::NoMarker;
        break;
    }
  }
  return LookAhead::NoMarker;
}

}  // namespace

void html_to_sink(HtmlTokenizer& t, TextSink& sink, bool keep_title) {
  for (;;) {
    if (sink_past_cap(sink)) return;
    const std::size_t began = t.position;
    const HtmlToken tok = next_html_token(t);
    // The element is read again from its start once more bytes are there, so nothing of it may
    // reach the sink before this is called; it would appear twice.
    auto rewind = [&] {
      t.position = began;
      t.incomplete = true;
    };
    switch (tok.kind) {
      case HtmlTokenKind::End:
        return;
      case HtmlTokenKind::Text:
        if (!trim_white_space(tok.text).empty()) t.declaration_subset_seen = true;
        push_text_run(sink, tok.text);
        continue;
      case HtmlTokenKind::CData:
        if (!tok.text.empty()) t.declaration_subset_seen = true;
        push_raw_capped(sink, tok.text);
        continue;
      case HtmlTokenKind::EndTag:
        push_break(sink, tok.name);
        continue;
      case HtmlTokenKind::StartTag:
        break;
    }
    const std::string_view local = local_name(tok.name);
    if (!tok.self_closing && (ascii_iequal(local, "script") || ascii_iequal(local, "style") ||
                              ascii_iequal(local, "template"))) {
      skip_raw_text(t, tok.name);
      if (t.incomplete) return rewind();
      continue;
    }
    if (!tok.self_closing && (ascii_iequal(local, "title") || ascii_iequal(local, "textarea"))) {
      const std::string_view content = skip_raw_text(t, tok.name);
      if (t.incomplete) return rewind();
      if (keep_title || ascii_iequal(local, "textarea")) push_html_text(sink, content);
      continue;
    }
    if (ascii_iequal(local, "img")) {
      const std::string_view alt =
          scan_tag_attributes(tok.attributes, tok.attributes.size(), 0, std::string_view("alt")).value.value_or("");
      // An alt text of one character joins the text around it, so an "O" before "nce" reads
      // "Once"; others, an empty one too, are set off by spaces.
      if (!alt.empty() && decode_utf8_at(alt, 0).length == alt.size()) {
        push_html_text(sink, alt);
      } else {
        text_sink_push(sink, " ");
        if (sink_past_cap(sink)) return;
        push_html_text(sink, alt);
        if (sink_past_cap(sink)) return;
        text_sink_push(sink, " ");
      }
      continue;
    }
    if (!tok.self_closing && (ascii_iequal(local, "a") || ascii_iequal(local, "sup"))) {
      std::string_view marker;
      std::size_t after = 0;
      switch (look_for_marker(t, tok.name, marker, after)) {
        case LookAhead::NeedMore:
          return rewind();
        case LookAhead::NoMarker:
          continue;
        case LookAhead::Marker:
          // Jumps behind the closing tag, as the marker's text is pushed here and must not be read
          // again.
          t.position = after;
          // Keeps the marker apart from the word: "word" and marker 3 give "word 3 ", not "word3".
          if (sink.last_char && (is_alphabetic(*sink.last_char) || is_numeric(*sink.last_char))) {
            text_sink_push(sink, " ");
            if (sink_past_cap(sink)) return;
          }
          push_html_text(sink, marker);
          if (sink_past_cap(sink)) return;
          text_sink_push(sink, " ");
          continue;
      }
    }
    push_break(sink, tok.name);
  }
}

namespace {

// What the start of the buffer lies in. Outside Normal, the opening of a long construct is already
// gone from the buffer, so the mode has to remember how it ends: "-->", "]]>", the end tag of
// `element`, or ">".
enum class StreamMode { Normal, Comment, CData, RawSkip, RawText, SkipToGt };

// Where final conversion of plain text may stop: 64 bytes before the end,
// at a character boundary, and before an "&" close to that point.
std::size_t plain_text_cut(std::string_view buffer) {
  // For 1000 plain bytes the cut is 936, and an "&" from 896 on moves it back to that "&". A named
  // reference takes at most 34 bytes with its "&" and ";", so one that starts earlier lies whole
  // in front of the cut.
  std::size_t cut = buffer.size() > 64 ? buffer.size() - 64 : 0;
  cut = utf8_cut(buffer, cut);
  const std::size_t window = cut > 40 ? cut - 40 : 0;
  const std::size_t amp = buffer.substr(0, cut).rfind('&');
  if (amp != std::string_view::npos && amp >= window) cut = amp;
  return cut;
}

}  // namespace

void stream_html_to_sink(HtmlTextSource& source, TextSink& sink, bool keep_title, std::size_t fill_target,
                         std::size_t pending_limit) {
  std::string buffer;
  bool ended = false;
  bool started = false;
  StreamMode mode = StreamMode::Normal;
  std::string element;  // of the raw modes
  bool need_more = false;
  for (;;) {
    if (sink.over_time || text_sink_past_deadline(sink)) {
      sink.over_time = true;
      return;
    }
    if (!ended) {
      // Reads at least once even when the buffer already has fill_target bytes; otherwise the same
      // bytes would be tried again without end.
      if (need_more) ended = !source.fill(buffer);
      while (!ended && buffer.size() < fill_target) ended = !source.fill(buffer);
    }
    need_more = false;
    switch (mode) {
      case StreamMode::Normal: {
        HtmlTokenizer t{buffer, 0, ended, false, started};
        html_to_sink(t, sink, keep_title);
        // A declaration's internal subset is read only at the very start of
        // the document: once anything was converted, later buffers begin
        // inside it, whether or not the converted part held words.
        started = t.declaration_subset_seen || t.position > 0;
        if (!t.incomplete) return;
        const std::size_t i = t.position;
        const std::size_t pending = buffer.size() - i;
        if (pending < pending_limit) {
          // Nothing could be converted, so only a bigger buffer helps; with i above 0 the rest is
          // tried again first.
          if (i == 0) need_more = true;
          buffer.erase(0, i);
          break;
        }
        buffer.erase(0, i);
        const std::string_view rest = buffer;
        if (rest.starts_with("<!--")) {
          buffer.erase(0, 4);
          mode = StreamMode::Comment;
        } else if (rest.starts_with("<![CDATA[")) {
          buffer.erase(0, 9);
          mode = StreamMode::CData;
        } else if (rest.starts_with("<")) {
          // Told that the input ends here, the tokenizer gives the start tag without waiting for
          // more; a last byte other than ">" shows that the tag itself is cut.
          HtmlTokenizer whole{buffer, 0, true, false, true};
          const HtmlToken tok = next_html_token(whole);
          const bool complete = tok.kind == HtmlTokenKind::StartTag && whole.position > 0 &&
                                buffer[whole.position - 1] == '>';
          if (complete) {
            const std::string_view local = local_name(tok.name);
            const bool raw = !tok.self_closing && (ascii_iequal(local, "script") || ascii_iequal(local, "style") ||
                                                   ascii_iequal(local, "template"));
            const bool raw_text = !tok.self_closing && (ascii_iequal(local, "title") || ascii_iequal(local, "textarea"));
            if (raw || raw_text) {
              // Copied, because tok.name points into the buffer that is erased next.
              element = std::string(tok.name);
              mode = raw || (ascii_iequal(local, "title") && !keep_title) ? StreamMode::RawSkip : StreamMode::RawText;
            }
            // For other tags, such as an "a" whose marker search wants more bytes, only the tag
            // goes; its content is then read in Normal mode.
            buffer.erase(0, whole.position);
          } else {
            buffer.erase(0, 1);
            mode = StreamMode::SkipToGt;
          }
        } else {
          const std::size_t cut = plain_text_cut(buffer);
          HtmlTokenizer plain{std::string_view(buffer).substr(0, cut), 0, true, false, true};
          html_to_sink(plain, sink, keep_title);
          if (cut > 0) started = true;
          buffer.erase(0, cut);
          need_more = true;
        }
        break;
      }
      case StreamMode::Comment: {
        const std::size_t a = buffer.find("-->");
        const std::size_t b = buffer.find("--!>");
        // A comment may also end in "--!>". A search that fails gives npos, the largest value, so
        // min picks whichever end comes first.
        const std::size_t at = std::min(a, b);
        if (at != std::string::npos) {
          buffer.erase(0, at + (at == a ? 3 : 4));
          mode = StreamMode::Normal;
        } else if (ended) {
          buffer.clear();
        } else {
          // Up to 3 bytes of "--!>" may already be here, with the rest in the next fill.
          if (buffer.size() > 3) buffer.erase(0, buffer.size() - 3);
          need_more = true;
        }
        break;
      }
      case StreamMode::CData: {
        const std::size_t at = buffer.find("]]>");
        if (at != std::string::npos) {
          push_raw_capped(sink, std::string_view(buffer).substr(0, at));
          buffer.erase(0, at + 3);
          mode = StreamMode::Normal;
        } else {
          // The last two bytes may be the start of "]]>"; once the input has ended nothing can
          // follow them, so all of it is text.
          const std::size_t keep = ended ? 0 : std::min<std::size_t>(2, buffer.size());
          std::size_t take = utf8_cut(buffer, buffer.size() - keep);
          push_raw_capped(sink, std::string_view(buffer).substr(0, take));
          buffer.erase(0, take);
          need_more = true;
        }
        break;
      }
      case StreamMode::RawSkip:
      case StreamMode::RawText: {
        HtmlTokenizer t{buffer, 0, ended, false, true};
        const std::string_view content = skip_raw_text(t, element);
        if (!t.incomplete) {
          if (mode == StreamMode::RawText) push_html_text(sink, content);
          buffer.erase(0, t.position);
          mode = StreamMode::Normal;
        } else {
          // The tail stays, as an end tag may be cut there: for "textarea" 8 + 40 = 48 bytes are
          // held back.
          const std::size_t keep = std::min(buffer.size(), element.size() + 40);
          const std::size_t take = utf8_cut(buffer, buffer.size() - keep);
          if (mode == StreamMode::RawText) push_html_text(sink, std::string_view(buffer).substr(0, take));
          buffer.erase(0, take);
          need_more = true;
        }
        break;
      }
      case StreamMode::SkipToGt: {
        const std::size_t gt = buffer.find('>');
        if (gt != std::string::npos) {
          buffer.erase(0, gt + 1);
          mode = StreamMode::Normal;
        } else {
          buffer.clear();
        }
        break;
      }
    }
    if (sink_past_cap(sink)) return;
    // Input that ends inside a long construct stops here; Normal mode leaves by its own return
    // above.
    if (ended && buffer.empty() && mode != StreamMode::Normal) return;
  }
}

}  // namespace quendral

/*
 * Turns the XML events of one word-processing part into plain text with breaks and blanks. Opening
 * tags raise depth counters and push paragraph and run states, closing tags undo this, and each
 * piece of text is kept or dropped by the state at that moment. Style definitions met on the way
 * go into the shared WordStyles, so a part that defines styles has to be walked before the parts
 * that use them. The two format tables supply most element names, while the style, list and
 * drop-cap rules are written into the walker.
 */
#include "core/extract/word_part_walker.h"

#include <array>
#include <cstdint>
#include <vector>

#include "core/base/utf8.h"
#include "core/extract/xml_attr_value.h"
#include "core/extract/xml_pull_reader.h"
#include "core/base/xml_reference.h"

namespace quendral {
namespace {

// The position in this list is the sort key extract_word_document uses, so reordering it reorders
// the extracted text.
constexpr std::array<std::string_view, 6> kOoxmlParts{"word/document", "word/header",   "word/footer",
                                                      "word/footnotes", "word/endnotes", "word/comments"};
// Deleted text sits in "delText", which does not match "t" and so stays out without a skip rule.
constexpr std::array<std::string_view, 1> kOoxmlText{"t"};
constexpr std::array<std::string_view, 5> kOoxmlBreaks{"p", "br", "cr", "sdt", "m:r"};
constexpr std::array kOoxmlReplacements{WordReplacement{"tab", " "}, WordReplacement{"ptab", " "},
                                        WordReplacement{"noBreakHyphen", "-"}};
// "Fallback" repeats the content of its sibling "Choice" for older readers; walking both would
// give that text twice.
constexpr std::array<std::string_view, 2> kOoxmlSkipped{"moveFrom", "Fallback"};

constexpr std::array<std::string_view, 2> kOdfParts{"content", "styles"};
constexpr std::array<std::string_view, 4> kOdfText{"p", "h", "title", "desc"};
constexpr std::array<std::string_view, 5> kOdfBreaks{"p", "h", "title", "desc", "line-break"};
// A run of blanks written as one "s" element comes out as a single blank, whatever its count.
constexpr std::array kOdfReplacements{WordReplacement{"tab", " "}, WordReplacement{"s", " "}};
constexpr std::array<std::string_view, 8> kOdfSkipped{"tracked-changes", "note-citation",   "dc:creator",
                                                      "dc:date",         "creator-initials", "sender-initials",
                                                      "binary-data",     "script"};

constexpr std::uint64_t kDeadlineEvery = 65536;

bool named(std::span<const std::string_view> names, std::string_view full, std::string_view local) {
  for (const std::string_view n : names)
    if (n == full || n == local) return true;
  return false;
}

bool is_element(std::string_view name, std::string_view full, std::string_view local) {
  return name == full || name == local;
}

// The element's mere presence switches hiding on, so a missing `val` means Hidden; "0", "off" or
// "false" gives Shown, which can overrule a hidden style.
StyleVisibility switch_value(const XmlEvent& e) {
  const auto val = xml_attr_value(e, "val");
  if (val && (*val == "0" || *val == "off" || *val == "false")) return StyleVisibility::Shown;
  return StyleVisibility::Hidden;
}

std::optional<std::uint64_t> unsigned_decimal(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // Nineteen digits reach at most 9999999999999999999, which fits in 64 bits, so the loop needs no
  // overflow test.
  if (text.empty() || text.size() > 19) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

// What one open run says about itself: its character style and its direct setting, which outranks
// that style.
struct RunState {
  std::optional<std::string> style;
  StyleVisibility hidden = StyleVisibility::Undecided;
};

class WordWalk {
 public:
  WordWalk(const WordFormat& format, TextSink& sink, WordStyles& styles)
      : format_(format), sink_(sink), styles_(styles) {}

  void run(CheckedTextReader& reader) {
    XmlPullReader xml(reader);
    std::uint64_t events = 0;
    for (;;) {
      if (sink_.text.size() >= sink_.cap) return;
      // The clock is read at event 0 and then at every 65536th event, so a part begun after the
      // deadline stops before giving any text.
      if (events % kDeadlineEvery == 0) {
        if (text_sink_past_deadline(sink_)) sink_.over_time = true;
        if (sink_.over_time) return;
      }
      ++events;
      const XmlEvent e = xml.next();
      switch (e.kind) {
        case XmlEventKind::Eof:
        case XmlEventKind::Error:
          return;
        case XmlEventKind::Start:
        case XmlEventKind::Empty:
          // A self-closing element has no end tag to follow, so it must not open any depth or
          // state.
          tag(e, e.kind == XmlEventKind::Start);
          break;
        case XmlEventKind::End:
          end_tag(e);
          break;
        case XmlEventKind::Text:
        case XmlEventKind::CData:
          if (visible_text()) push(e.text);
          break;
        case XmlEventKind::Reference:
          if (visible_text()) reference(e.name);
          break;
      }
    }
  }

 private:
  void push(std::string_view piece) { text_sink_push_capped(sink_, piece); }

  // Within a table cell a paragraph break becomes a blank, which keeps the whole row on one line.
  void push_break() { push(cell_depth_ > 0 ? " " : "\n"); }

  void reference(std::string_view name) {
    if (name == "nbsp") {
      push(" ");
      return;
    }
    const auto c = xml_reference_char(name);
    if (!c) return;
    std::string one;
    append_utf8(one, *c);
    push(one);
  }

  // Null outside a style definition; the rules below use this to tell a style's property from a
  // run's.
  StyleEntry* current_style_entry() {
    if (!current_style_) return nullptr;
    const auto found = styles_.styles.find(*current_style_);
    return found == styles_.styles.end() ? nullptr : &found->second;
  }

  void style_rules(const XmlEvent& e, std::string_view local, bool start) {
    if (local == "style") {
      current_style_ = xml_attr_value(e, "styleId");
      // Office Open XML identifies a style by "styleId", OpenDocument by the "name" attribute.
      if (!current_style_) current_style_ = xml_attr_value(e, "name");
      if (!current_style_) return;
      const auto is_default = xml_attr_value(e, "default");
      if (is_default && (*is_default == "1" || *is_default == "true") && xml_attr_value(e, "type") == "paragraph")
        styles_.default_paragraph_style = *current_style_;
      StyleEntry entry;
      entry.based_on = xml_attr_value(e, "parent-style-name");
      styles_.styles.insert_or_assign(*current_style_, std::move(entry));
    } else if (local == "basedOn") {
      if (StyleEntry* style = current_style_entry()) style->based_on = xml_attr_value(e, "val");
    } else if (local == "vanish" || local == "specVanish") {
      const StyleVisibility value = switch_value(e);
      if (StyleEntry* style = current_style_entry())
        style->hidden = value;
      else if (in_defaults_)
        styles_.default_hidden = value;
      else if (!runs_.empty() && property_depth_ == 0)
        runs_.back().hidden = value;
    } else if (local == "rStyle") {
      if (property_depth_ == 0 && !runs_.empty()) runs_.back().style = xml_attr_value(e, "val");
    } else if (local == "pStyle") {
      if (!paragraphs_.empty()) paragraphs_.back() = xml_attr_value(e, "val");
    } else if (local == "docDefaults") {
      in_defaults_ = start;
    } else if (local == "text-properties") {
      // Display values other than "none" and "true" leave the style as it was.
      if (StyleEntry* style = current_style_entry()) {
        const auto display = xml_attr_value(e, "display");
        if (display == "none")
          style->hidden = StyleVisibility::Hidden;
        else if (display == "true")
          style->hidden = StyleVisibility::Shown;
      }
    }
  }

  // In OpenDocument the element itself is hidden, by its own attribute or its style, and tag()
  // then skips it with all its content; runs play no part.
  bool hidden_open_document_element(const XmlEvent& e) const {
    if (xml_attr_value(e, "display") == "none") return true;
    const auto style = xml_attr_value(e, "style-name");
    return style && style_hidden(styles_.styles, *style) == StyleVisibility::Hidden;
  }

  void tag(const XmlEvent& e, bool start) {
    const std::string_view full = e.name;
    const std::string_view local = xml_local_name(full);
    // Must come before the skip test: an OpenDocument "text-properties" with display "none" counts
    // as hidden itself, and its style would otherwise never be marked.
    style_rules(e, local, start);
    const bool hidden = format_.open_document && hidden_open_document_element(e);
    // Within skipped content only the nesting is counted. A skipped element holding one child goes
    // 1, 2, 1, 0, and normal handling resumes after its own end tag.
    if (skip_depth_ > 0) {
      if (start) ++skip_depth_;
      return;
    }
    if (named(format_.skipped, full, local) || hidden) {
      if (start) ++skip_depth_;
      return;
    }
    if (named(format_.break_elements, full, local)) {
      if (break_countdown_ > 0)
        --break_countdown_;
      else
        push_break();
    }
    // Pushed without asking visible_text, because in Office Open XML a "tab" stands beside "t",
    // not inside it, where text_depth_ is 0.
    for (const WordReplacement& r : format_.replacements)
      if (is_element(r.element, full, local)) {
        push(r.text);
        break;
      }
    local_rules(e, local, start);
    if (start) {
      if (named(format_.text_elements, full, local)) ++text_depth_;
      if (is_element(format_.cell, full, local)) ++cell_depth_;
    } else {
      // A self-closing cell or row gets its separator here, as end_tag will not see it.
      if (is_element(format_.cell, full, local)) push(" ");
      if (is_element(format_.row, full, local)) push("\n");
    }
  }

  // Paragraphs and runs are kept as stacks because they nest: a text box inside a run holds
  // paragraphs with runs of their own.
  void local_rules(const XmlEvent& e, std::string_view local, bool start) {
    if (local == "p") {
      if (start) paragraphs_.emplace_back();
    } else if (local == "r") {
      if (start) runs_.emplace_back();
    } else if (local == "pPr" || local == "rPrChange") {
      if (start) ++property_depth_;
    } else if (local == "framePr") {
      // A drop cap sits in a paragraph of its own. Swallowing two breaks, that paragraph's end and
      // the next one's start, joins "O" and "nce" into "Once".
      if (xml_raw_attribute(e.attributes, "dropCap")) break_countdown_ = 2;
    } else if (local == "textpath") {
      if (const auto text = xml_attr_value(e, "string")) {
        push("\n");
        push(*text);
        push("\n");
      }
    } else if (local == "ddList") {
      // Of a drop-down field only the chosen entry is text. With result 1 and the entries Red,
      // Green, Blue, entry_ equals selected_ at Green alone; without a result the first entry is
      // taken.
      if (start) {
        in_list_ = true;
        selected_ = 0;
        entry_ = 0;
      }
    } else if (local == "result") {
      const auto val = xml_attr_value(e, "val");
      const auto number = val ? unsigned_decimal(*val) : std::nullopt;
      if (in_list_ && number) {
        selected_ = *number;
        entry_ = 0;
      } else {
        // An unreadable result switches the list off, so no entry is pushed rather than a wrong
        // one.
        in_list_ = false;
      }
    } else if (local == "listEntry") {
      if (in_list_) {
        if (entry_ == selected_) {
          push(" ");
          push(xml_attr_value(e, "val").value_or(""));
          push(" ");
        }
        ++entry_;
      }
    }
  }

  // Mirrors tag(): what a skipped element never opened is not closed here either.
  void end_tag(const XmlEvent& e) {
    if (skip_depth_ > 0) {
      --skip_depth_;
      return;
    }
    const std::string_view full = e.name;
    const std::string_view local = xml_local_name(full);
    if (named(format_.break_elements, full, local)) {
      if (break_countdown_ > 0)
        --break_countdown_;
      else
        push_break();
    }
    // Counters and stacks are tested before they shrink, since a stray end tag would wrap an
    // unsigned depth or pop an empty vector.
    if (named(format_.text_elements, full, local) && text_depth_ > 0) --text_depth_;
    const bool cell = is_element(format_.cell, full, local);
    if (cell && cell_depth_ > 0) --cell_depth_;
    if (local == "p") {
      if (!paragraphs_.empty()) paragraphs_.pop_back();
    } else if (local == "r") {
      if (!runs_.empty()) runs_.pop_back();
    } else if (local == "style") {
      current_style_.reset();
    } else if (local == "ddList") {
      in_list_ = false;
    } else if (local == "pPr" || local == "rPrChange") {
      if (property_depth_ > 0) --property_depth_;
    }
    if (cell) push(" ");
    if (is_element(format_.row, full, local)) push("\n");
  }

  StyleVisibility lookup(const std::optional<std::string>& style) const {
    return style ? style_hidden(styles_.styles, *style) : StyleVisibility::Undecided;
  }

  // Text counts only inside a text element and outside skipped content. Each open run is then
  // asked, so a text box within a hidden run is hidden too.
  bool visible_text() const {
    if (skip_depth_ > 0 || text_depth_ == 0) return false;
    // Text outside any run, as in OpenDocument, has no run properties to check.
    if (runs_.empty()) return true;
    const std::optional<std::string>& paragraph_style =
        !paragraphs_.empty() && paragraphs_.back() ? paragraphs_.back() : styles_.default_paragraph_style;
    const StyleVisibility paragraph = lookup(paragraph_style);
    for (const RunState& run : runs_) {
      // The first decided answer wins: direct setting, run style, paragraph style, document
      // default. A run with vanish "0" is therefore shown even when its style hides it; if nothing
      // decides, the text is shown.
      StyleVisibility state = run.hidden;
      if (state == StyleVisibility::Undecided) state = lookup(run.style);
      if (state == StyleVisibility::Undecided) state = paragraph;
      if (state == StyleVisibility::Undecided) state = styles_.default_hidden;
      if (state == StyleVisibility::Hidden) return false;
    }
    return true;
  }

  const WordFormat& format_;
  TextSink& sink_;
  WordStyles& styles_;
  std::uint64_t skip_depth_ = 0;
  std::uint64_t text_depth_ = 0;
  std::uint64_t cell_depth_ = 0;
  // One entry for each open paragraph, empty until a "pStyle" names its style.
  std::vector<std::optional<std::string>> paragraphs_;
  std::vector<RunState> runs_;
  std::uint64_t property_depth_ = 0;
  bool in_defaults_ = false;
  std::optional<std::string> current_style_;
  // How many coming breaks, at start or end tags, are still to be swallowed.
  int break_countdown_ = 0;
  bool in_list_ = false;
  std::uint64_t selected_ = 0;
  std::uint64_t entry_ = 0;
};

}  // namespace

// The table is a static built on first use, so the pointers kept in each WordPart stay valid.
const WordFormat& office_open_xml_format() {
  static const WordFormat format{kOoxmlParts, kOoxmlText, kOoxmlBreaks, kOoxmlReplacements, "tc", "tr",
                                 kOoxmlSkipped, false};
  return format;
}

const WordFormat& open_document_format() {
  static const WordFormat format{kOdfParts, kOdfText, kOdfBreaks, kOdfReplacements, "table-cell", "table-row",
                                 kOdfSkipped, true};
  return format;
}

// A new WordWalk for each part starts all depths at zero, so a part cut short cannot disturb the
// next; only `styles` carries over.
void walk_word_part(CheckedTextReader& reader, const WordFormat& format, TextSink& sink, WordStyles& styles) {
  WordWalk(format, sink, styles).run(reader);
}

}  // namespace quendral

/*
 * Turns RTF into plain UTF-8 text in one pass. The reader's loop sends braces, backslash controls
 * and text runs to separate handlers, and a stack brings back the outer group's settings at each
 * closing brace. Text bytes wait in the output under the current font's code page and are decoded
 * in blocks; characters named by control words are added after a flush, which keeps the order.
 * Headers, footers and field instructions are written like other text and reworked when their
 * group closes. Reading ends at the outermost closing brace, the end of the input, the size cap or
 * the nesting limit.
 */
#include "core/extract/rtf_text.h"

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/base/hex_digit.h"
#include "core/base/utf8.h"
#include "core/text/encoding_label.h"
#include "core/text/stream_decoder.h"
#include "core/text/utf8_cut.h"
#include "core/base/xml_reference.h"
#include "core/text/white_space.h"

namespace quendral {
namespace {

// The longest text run taken at once, and the amount of waiting single-byte text that triggers
// decoding.
constexpr std::size_t kRunBlock = 65536;
// Fonts beyond this number are not recorded, so their text is read in the document's code page.
constexpr std::size_t kFontLimit = 4096;
// Different header and footer texts remembered for dropping repeats; later ones are kept but not
// remembered.
constexpr std::size_t kSeenLimit = 1024;
// A longer header or footer is kept without comparison, and a longer field instruction shows
// nothing.
constexpr std::size_t kPieceLimit = 4096;

// Code page of a font's charset number; 0 when there is none.
int code_page_of_charset(std::int64_t charset) {
  switch (charset) {
    case 0: return 1252;
    case 77: return 10000;
    case 78: case 128: return 932;
    case 79: case 129: return 949;
    case 80: case 134: return 936;
    case 81: case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    default: return 0;
  }
}

// The encoding label of a code page; empty when the code page is unknown.
std::string_view code_page_label(std::int64_t code_page) {
  switch (code_page) {
    case 874: return "windows-874";
    case 932: return "shift_jis";
    case 936: return "gbk";
    case 949: return "euc-kr";
    case 950: return "big5";
    case 1250: return "windows-1250";
    case 1251: return "windows-1251";
    case 1252: return "windows-1252";
    case 1253: return "windows-1253";
    case 1254: return "windows-1254";
    case 1255: return "windows-1255";
    case 1256: return "windows-1256";
    case 1257: return "windows-1257";
    case 1258: return "windows-1258";
    case 10000: return "macintosh";
    case 65001: return "utf-8";
    default: return {};
  }
}

// Code pages in which a character can take several bytes. Their waiting text is not decoded merely
// because the block is full, since that could cut a character in two.
bool is_multi_byte(int code_page) {
  return code_page == 932 || code_page == 936 || code_page == 949 || code_page == 950 || code_page == 65001;
}

// FontTable drops text but still learns each font's code page; Skip drops text and nearly all
// control words. Nested groups start with a copy of the mode, so they are dropped as well.
enum class GroupMode : std::uint8_t { Output, FontTable, Skip };
// The work left for the closing brace. A nested group starts again with Plain, so the work is done
// once, by the group that asked for it.
enum class GroupClose : std::uint8_t { Plain, Separated, HeaderFooter, FieldInstruction };

// Settings that last until the group's closing brace: after "{\f1 a}" the earlier font is in force
// again. The separator counts only for Separated, and start, an offset into the output text, only
// for HeaderFooter and FieldInstruction.
struct RtfGroupState {
  GroupMode mode = GroupMode::Output;
  GroupClose close = GroupClose::Plain;
  char separator = 0;
  std::size_t start = 0;
  std::int64_t unicode_skip = 1;
  std::int64_t font = 0;
  bool font_set = false;
};

class RtfOutput {
 public:
  std::string text;

  void bytes(std::string_view piece, int code_page) {
    // All waiting bytes share one code page, so a change of page decodes the earlier ones first.
    if (!pending_.empty() && code_page != pending_cp_) flush();
    pending_cp_ = code_page;
    pending_.append(piece);
    high_.reset();
    if (!is_multi_byte(code_page) && pending_.size() >= kRunBlock) flush();
  }
  void character(char32_t c) {
    // Waiting bytes stand earlier in the document and must reach the text before this character.
    flush();
    append_utf8(text, c);
    high_.reset();
  }
  // Takes one UTF-16 code unit. A high surrogate is held until its low half comes: 0xD83D then
  // 0xDE00 give 0x10000 + (0x3D << 10) + 0x200, which is U+1F600. Any text or character in between
  // discards the held half.
  void unit(std::uint32_t u) {
    if (u >= 0xD800 && u <= 0xDBFF) {
      flush();
      high_ = static_cast<char16_t>(u);
      return;
    }
    if (u >= 0xDC00 && u <= 0xDFFF) {
      // A low surrogate with no high one before it gives nothing.
      if (high_) {
        const char32_t c = 0x10000 + ((static_cast<char32_t>(*high_) - 0xD800) << 10) + (u - 0xDC00);
        character(c);
      }
      high_.reset();
      return;
    }
    character(static_cast<char32_t>(u));
  }
  // Waiting bytes are counted undecoded and may grow when decoded, so finish() applies the cap
  // once more.
  std::size_t size() const { return text.size() + pending_.size(); }
  // Flushes first, so that the offset lies behind everything written so far; otherwise earlier
  // bytes would be decoded after it and be taken for part of the group.
  std::size_t position() {
    flush();
    return text.size();
  }
  void flush() {
    if (pending_.empty()) return;
    const std::string_view label = code_page_label(pending_cp_);
    const auto encoding = encoding_for_label(label.empty() ? std::string_view("windows-1252") : label);
    text += decode_bytes(encoding ? *encoding : windows1252_encoding(), pending_, false);
    pending_.clear();
  }

 private:
  std::string pending_;
  int pending_cp_ = 1252;
  std::optional<char16_t> high_;
};

bool is_letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

bool one_of(std::string_view word, std::initializer_list<std::string_view> words) {
  for (const std::string_view w : words)
    if (w == word) return true;
  return false;
}

std::string_view first_word_and_rest(std::string_view text, std::string_view& rest) {
  std::size_t at = 0;
  while (at < text.size() && white_space_length_at(text, at) == 0) ++at;
  rest = text.substr(at);
  return text.substr(0, at);
}

// What a field instruction shows: the display text of MACROBUTTON, the
// last argument of an EQ overstrike; nothing for every other field.
std::string field_replacement(std::string_view written) {
  if (written.size() > kPieceLimit) return {};
  std::string_view rest;
  const std::string_view kind = first_word_and_rest(trim_white_space(written), rest);
  if (kind == "MACROBUTTON") {
    rest = trim_white_space_start(rest);
    std::size_t at = 0;
    while (at < rest.size() && white_space_length_at(rest, at) == 0) ++at;
    if (at >= rest.size()) return {};
    // The first word of the rest is the macro's name and is passed over: "MACROBUTTON Run Click
    // here" shows "Click here".
    return std::string(rest.substr(at + white_space_length_at(rest, at)));
  }
  if (kind == "EQ" && rest.find("\\o") != std::string_view::npos) {
    const std::size_t comma = rest.find(',');
    if (comma == std::string_view::npos || comma + 1 >= rest.size()) return {};
    // The text behind the first comma, less one closing parenthesis: "EQ \o(a,b)" shows "b".
    std::string_view shown = rest.substr(comma + 1);
    if (!shown.empty() && shown.back() == ')') shown.remove_suffix(1);
    return std::string(shown);
  }
  return {};
}

class RtfReader {
 public:
  explicit RtfReader(std::string_view bytes) : in_(bytes) {}

  std::string run() {
    while (at_ < in_.size() && !stopped_) {
      const unsigned char c = static_cast<unsigned char>(in_[at_]);
      if (c == '{') {
        ++at_;
        open_group();
      } else if (c == '}') {
        ++at_;
        close_group();
      } else if (c == 0 || c == '\n' || c == '\r') {
        // Line breaks in the source are no text. They leave group_start_ as it is, so a "\*" on
        // the line after the brace still counts as the first thing in its group.
        ++at_;
      } else if (c == '\\') {
        ++at_;
        control();
      } else {
        text_run();
        group_start_ = false;
      }
      if (out_.size() > RTF_TEXT_CAP) stopped_ = true;
    }
    return finish();
  }

 private:
  void open_group() {
    if (stack_.size() >= RTF_NESTING_LIMIT) {
      // Stops instead of skipping the group; the text gathered so far is still returned.
      stopped_ = true;
      return;
    }
    stack_.push_back(cur_);
    cur_.close = GroupClose::Plain;
    // Fallback characters do not reach across a brace, so the count is dropped here and at the
    // closing brace.
    to_skip_ = 0;
    group_start_ = true;
    star_ = false;
  }

  void close_group() {
    group_start_ = false;
    star_ = false;
    if (stack_.empty()) {
      stopped_ = true;
      return;
    }
    switch (cur_.close) {
      case GroupClose::Plain:
        break;
      case GroupClose::Separated:
        out_.character(static_cast<unsigned char>(cur_.separator));
        break;
      case GroupClose::HeaderFooter: {
        const std::size_t end = out_.position();
        if (end - cur_.start <= kPieceLimit) {
          // A copy, since the text it is taken from may be cut off just below.
          std::string seen(trim_white_space(std::string_view(out_.text).substr(cur_.start)));
          // Sections often repeat the same header: the first copy stays, and an equal one is
          // removed back to where it began.
          if (seen_.contains(seen))
            out_.text.resize(cur_.start);
          else if (seen_.size() < kSeenLimit)
            seen_.insert(std::move(seen));
        }
        out_.character('\n');
        break;
      }
      case GroupClose::FieldInstruction: {
        // Called for its flush, so that the whole instruction is in the text before it is read and
        // removed.
        out_.position();
        // Held as a string of its own, because the resize below removes the characters it was made
        // from.
        const std::string shown = field_replacement(std::string_view(out_.text).substr(cur_.start));
        out_.text.resize(cur_.start);
        if (!shown.empty()) {
          out_.text += shown;
        }
        break;
      }
    }
    to_skip_ = 0;
    cur_ = stack_.back();
    stack_.pop_back();
    // The outermost group has closed, so anything behind it is ignored.
    if (stack_.empty()) stopped_ = true;
  }

  // The font chosen in the group comes first, then the default font. If neither is set, or the
  // font has no recorded code page, the document's own page is used.
  int current_code_page() const {
    std::optional<std::int64_t> font;
    if (cur_.font_set)
      font = cur_.font;
    else if (default_font_)
      font = *default_font_;
    if (font) {
      const auto found = fonts_.find(*font);
      if (found != fonts_.end()) return found->second;
    }
    return document_cp_;
  }

  void text_run() {
    // One byte more than the cap may come in, so that the loop in run() sees the cap exceeded and
    // stops.
    const std::size_t room = RTF_TEXT_CAP + 1 > out_.size() ? RTF_TEXT_CAP + 1 - out_.size() : 0;
    const std::size_t most = std::min(kRunBlock, room);
    std::size_t end = at_;
    while (end < in_.size() && end - at_ < most) {
      const char c = in_[end];
      if (c == '\\' || c == '{' || c == '}' || c == 0 || c == '\r' || c == '\n') break;
      ++end;
    }
    if (end == at_) {  // no room left
      stopped_ = true;
      return;
    }
    std::string_view run = in_.substr(at_, end - at_);
    at_ = end;
    const std::size_t dropped = std::min<std::size_t>(run.size(), static_cast<std::size_t>(to_skip_));
    to_skip_ -= static_cast<std::int64_t>(dropped);
    run.remove_prefix(dropped);
    if (cur_.mode == GroupMode::Output && !run.empty()) out_.bytes(run, current_code_page());
  }

  // A control symbol counts as one fallback character while some remain.
  bool skipped_as_fallback() {
    if (to_skip_ <= 0) return false;
    --to_skip_;
    return true;
  }

  void control() {
    if (at_ >= in_.size()) return;
    const unsigned char c = static_cast<unsigned char>(in_[at_]);
    if (is_letter(c)) {
      control_word();
      return;
    }
    ++at_;
    if (c == '*') {
      // The star marks a group only as its first control. group_start_ stays set here and is
      // cleared by the control word that follows.
      star_ = group_start_;
      return;
    }
    group_start_ = false;
    star_ = false;
    if (c == '\'') {
      // Takes one or two hex digits: "\'e9" is 14 * 16 + 9 = 233. Without a digit the value stays
      // -1 and nothing is written.
      int value = -1;
      if (at_ < in_.size() && hex_digit_value(in_[at_]) >= 0) {
        value = hex_digit_value(in_[at_++]);
        if (at_ < in_.size() && hex_digit_value(in_[at_]) >= 0)
          value = value * 16 + hex_digit_value(in_[at_++]);
      }
      if (skipped_as_fallback() || value < 0 || cur_.mode != GroupMode::Output) return;
      const char byte = static_cast<char>(value);
      // Goes through the waiting bytes and not out as a character, because a double-byte character
      // is written as two such escapes: in code page 932, "\'82\'a0" becomes one character.
      out_.bytes(std::string_view(&byte, 1), current_code_page());
      return;
    }
    if (skipped_as_fallback() || cur_.mode != GroupMode::Output) return;
    switch (c) {
      case '\\': case '{': case '}': out_.character(c); break;
      case '~': out_.character(0xA0); break;
      case '_': out_.character('-'); break;
      // A backslash at the end of a source line means a paragraph break, unlike the bare line
      // break that run() ignores.
      case '\n': case '\r': out_.character('\n'); break;
      default: break;
    }
  }

  void control_word() {
    const std::size_t word_start = at_;
    while (at_ < in_.size() && is_letter(static_cast<unsigned char>(in_[at_]))) ++at_;
    const std::string_view word = in_.substr(word_start, at_ - word_start);
    std::optional<std::int64_t> param;
    const bool negative =
        at_ + 1 < in_.size() && in_[at_] == '-' && is_digit(static_cast<unsigned char>(in_[at_ + 1]));
    if (negative || (at_ < in_.size() && is_digit(static_cast<unsigned char>(in_[at_])))) {
      if (negative) ++at_;
      std::int64_t value = 0;
      bool fits = true;
      while (at_ < in_.size() && is_digit(static_cast<unsigned char>(in_[at_]))) {
        // Stops growing once past 2^31, so a long row of digits cannot overflow. The digits are
        // still consumed, and the word then counts as having no parameter.
        if (value <= 2147483648LL) value = value * 10 + (in_[at_] - '0');
        if (value > 2147483648LL) fits = false;
        ++at_;
      }
      if (negative) value = -value;
      if (fits && value >= INT32_MIN && value <= INT32_MAX) param = value;
    }
    // One space after a control word belongs to the word; a second one is text.
    if (at_ < in_.size() && in_[at_] == ' ') ++at_;

    const bool starred = star_;
    star_ = false;
    group_start_ = false;
    // Handled before the mode is looked at: the raw bytes that follow may hold braces and must be
    // jumped over in skipped groups too. The jump ends at the end of the input at the latest.
    if (word == "bin") {
      if (param && *param > 0) at_ += std::min<std::size_t>(static_cast<std::size_t>(*param), in_.size() - at_);
      return;
    }
    // A star means that a reader who does not know the word may skip the group. The words listed
    // here lead groups whose text is wanted, so they are handled as if unstarred.
    if (starred && !one_of(word, {"do", "moMath", "moMathPara", "shpinst", "fldinst", "footnote", "annotation",
                                  "nesttableprops"})) {
      cur_.mode = GroupMode::Skip;
      return;
    }
    if (cur_.mode == GroupMode::FontTable) {
      font_table_word(word, param);
      return;
    }
    if (cur_.mode == GroupMode::Skip) return;
    output_word(word, param);
  }

  void set_font_code_page(int code_page) {
    // An unknown charset or code page leaves the font's earlier entry in place.
    if (code_page_label(code_page).empty()) return;
    // A full table still lets fonts it already holds be changed.
    if (fonts_.size() >= kFontLimit && !fonts_.contains(table_font_)) return;
    fonts_[table_font_] = code_page;
  }

  void font_table_word(std::string_view word, std::optional<std::int64_t> param) {
    if (word == "f")
      table_font_ = param.value_or(0);
    else if (word == "fcharset" && param)
      set_font_code_page(code_page_of_charset(*param));
    else if (word == "cpg" && param)
      set_font_code_page(static_cast<int>(*param));
  }

  // Sets the group's text apart on both sides: the separator is written now and again at the
  // closing brace.
  void separated(char separator) {
    out_.character(static_cast<unsigned char>(separator));
    cur_.close = GroupClose::Separated;
    cur_.separator = separator;
  }

  void output_word(std::string_view word, std::optional<std::int64_t> param) {
    if (word == "fonttbl") {
      cur_.mode = GroupMode::FontTable;
    } else if (one_of(word, {"info", "pict", "object", "colortbl", "listtable", "stylesheet", "listoverridetable",
                             "shprslt"}) ||
               (word.size() >= 3 && word.front() == 'm' && word.ends_with("Pr"))) {
      cur_.mode = GroupMode::Skip;
    } else if (one_of(word, {"par", "row", "line", "page", "sect", "column", "nestrow", "softcol", "softpage",
                             "softline"})) {
      out_.character('\n');
    } else if (one_of(word, {"tab", "cell", "nestcell"})) {
      out_.character('\t');
    } else if (one_of(word, {"emspace", "enspace", "qmspace"})) {
      out_.character(' ');
    } else if (word == "bullet") {
      out_.character(0x2022);
    } else if (word == "emdash") {
      out_.character(0x2014);
    } else if (word == "endash") {
      out_.character(0x2013);
    } else if (word == "lquote") {
      out_.character(0x2018);
    } else if (word == "rquote") {
      out_.character(0x2019);
    } else if (word == "ldblquote") {
      out_.character(0x201C);
    } else if (word == "rdblquote") {
      out_.character(0x201D);
    } else if (one_of(word, {"footnote", "annotation", "shptxt", "dptxbxtext"})) {
      separated('\n');
    } else if (one_of(word, {"listtext", "pntext", "mr"})) {
      separated(' ');
    } else if (one_of(word, {"header", "footer", "headerf", "headerl", "headerr", "footerf", "footerl", "footerr"})) {
      out_.character('\n');
      // The line break above is written before the start is taken, so it is not part of the
      // compared text and stays when a repeat is removed.
      cur_.close = GroupClose::HeaderFooter;
      cur_.start = out_.position();
    } else if (word == "fldinst") {
      cur_.close = GroupClose::FieldInstruction;
      cur_.start = out_.position();
    } else if (word == "sn") {
      cur_.mode = GroupMode::Skip;
      // Looks ahead at the property's name, as the name itself is skipped. Only the value of
      // gtextUNICODE is shown: "{\sn gtextUNICODE}{\sv Hello}" gives "Hello" on a line of its own.
      word_art_ = in_.substr(at_).starts_with("gtextUNICODE}");
    } else if (word == "sv") {
      if (word_art_) {
        separated('\n');
      } else {
        cur_.mode = GroupMode::Skip;
        word_art_ = false;
      }
    } else if (word == "u") {
      if (!param) return;
      // The parameter is a signed 16-bit number, so values above 32767 are written as negative:
      // -10179 becomes 55357, or 0xD83D.
      out_.unit(static_cast<std::uint32_t>(((*param % 65536) + 65536) % 65536));
      to_skip_ = cur_.unicode_skip;
    } else if (word == "uc") {
      // Part of the group's settings, so the earlier count returns at the closing brace. A
      // negative count is taken as 0.
      cur_.unicode_skip = param ? std::max<std::int64_t>(*param, 0) : 1;
    } else if (word == "f") {
      cur_.font = param.value_or(0);
      cur_.font_set = param.has_value();
    } else if (word == "plain") {
      cur_.font_set = false;
    } else if (word == "deff") {
      default_font_ = param;
    } else if (word == "ansicpg") {
      // A code page without a known label is ignored, and the one in force stays.
      if (param && !code_page_label(*param).empty()) document_cp_ = static_cast<int>(*param);
    } else if (word == "mac") {
      document_cp_ = 10000;
    }
  }

  std::string finish() {
    out_.flush();
    std::optional<std::size_t> open_field;
    // When reading stopped inside a field instruction, its raw text was never replaced. The stack
    // runs from the outermost group inwards, so the first match is the earliest offset, and the
    // text is cut there.
    for (const RtfGroupState& saved : stack_)
      if (saved.close == GroupClose::FieldInstruction) {
        open_field = saved.start;
        break;
      }
    if (!open_field && !stack_.empty() && cur_.close == GroupClose::FieldInstruction) open_field = cur_.start;
    std::string& text = out_.text;
    if (open_field && *open_field < text.size()) text.resize(*open_field);
    // Cuts between characters, so the cap does not leave half a UTF-8 sequence.
    if (text.size() > RTF_TEXT_CAP) text.resize(utf8_cut(text, RTF_TEXT_CAP));
    std::string clean;
    clean.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
      const Utf8Sequence seq = decode_utf8_at(text, i);
      const std::size_t len = seq.length == 0 ? 1 : seq.length;
      const bool valid = seq.length != 0;
      // NUL characters are left out, and private-use characters, which have no common meaning,
      // become spaces.
      if (valid && seq.code_point == 0) {
      } else if (valid && seq.code_point >= 0xE000 && seq.code_point <= 0xF8FF) {
        clean.push_back(' ');
      } else {
        clean.append(text, i, len);
      }
      i += len;
    }
    return clean;
  }

  // A view of the caller's bytes, which must stay in place until run() returns.
  std::string_view in_;
  std::size_t at_ = 0;
  bool stopped_ = false;
  bool group_start_ = false;
  bool star_ = false;
  bool word_art_ = false;
  std::int64_t to_skip_ = 0;
  int document_cp_ = 1252;
  std::optional<std::int64_t> default_font_;
  std::int64_t table_font_ = 0;
  RtfGroupState cur_;
  std::vector<RtfGroupState> stack_;
  std::unordered_map<std::int64_t, int> fonts_;
  std::unordered_set<std::string> seen_;
  RtfOutput out_;
};

}  // namespace

// Only the opening signature is checked; a document that breaks off later still gives the text
// read up to there.
std::optional<std::string> rtf_to_text(std::string_view bytes) {
  if (bytes.size() < 5 || !bytes.starts_with("{\\rtf")) return std::nullopt;
  return RtfReader(bytes).run();
}

}  // namespace quendral

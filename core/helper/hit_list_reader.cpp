#include "core/helper/hit_list_reader.h"

#include <array>
#include <cstdint>

#include "core/base/base64.h"
#include "core/base/hex_digit.h"
#include "core/base/utf8.h"

namespace quendral::helper {
namespace {

// The reasons that carry a detail, by their names on the wire.
constexpr std::array<std::string_view, 9> kQuickOffNames = {
    "no_helper", "text_off", "not_read", "meaning_off", "meaning_error", "ask_needs_meaning", "ask_no_model",
    "ask_model", "no_answer"};

// A cursor over the line; every reader returns false at the first byte that
// is not what the writer would have put there.
class QuickCursor {
 public:
  explicit QuickCursor(std::string_view line) : line_(line) {}

  bool literal(std::string_view text) {
    if (line_.compare(at_, text.size(), text) != 0) return false;
    at_ += text.size();
    return true;
  }

  bool next_is(char c) const { return at_ < line_.size() && line_[at_] == c; }

  // How often `text` stands in the rest of the line.
  std::size_t count_ahead(std::string_view text) const {
    std::size_t count = 0;
    for (std::size_t at = line_.find(text, at_); at != std::string_view::npos; at = line_.find(text, at + text.size()))
      ++count;
    return count;
  }

  // A string, its escapes decoded, into `out`.
  bool string(std::string& out) {
    if (!next_is('"')) return false;
    const std::size_t start = ++at_;
    bool high = false;
    std::size_t plain = at_;  // the first byte not yet copied into `out`
    out.clear();
    while (at_ < line_.size()) {
      const auto b = static_cast<unsigned char>(line_[at_]);
      if (b == '"') {
        out.append(line_, plain, at_ - plain);
        if (high && !is_valid_utf8(line_.substr(start, at_ - start))) return false;
        ++at_;
        return true;
      }
      if (b < 0x20) return false;
      if (b >= 0x80) high = true;
      if (b != '\\') {
        ++at_;
        continue;
      }
      out.append(line_, plain, at_ - plain);
      if (!escape(out)) return false;
      plain = at_;
    }
    return false;
  }

  // A plain unsigned integer that fits 64 bits.
  bool unsigned_number(std::uint64_t& out) {
    const std::size_t start = at_;
    std::uint64_t n = 0;
    while (at_ < line_.size() && line_[at_] >= '0' && line_[at_] <= '9') {
      const auto digit = static_cast<std::uint64_t>(line_[at_] - '0');
      if (n > (UINT64_MAX - digit) / 10) return false;
      n = n * 10 + digit;
      ++at_;
    }
    const std::size_t digits = at_ - start;
    if (digits == 0 || (digits > 1 && line_[start] == '0')) return false;
    // A fraction or an exponent makes it another kind of number.
    if (next_is('.') || next_is('e') || next_is('E')) return false;
    out = n;
    return true;
  }

  bool boolean(bool& out) {
    if (literal("true")) {
      out = true;
      return true;
    }
    if (literal("false")) {
      out = false;
      return true;
    }
    return false;
  }

  // Nothing but white space up to the end.
  bool at_end() const {
    for (std::size_t i = at_; i < line_.size(); ++i) {
      const char c = line_[i];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
    }
    return true;
  }

 private:
  bool escape(std::string& out) {
    ++at_;  // the backslash
    if (at_ >= line_.size()) return false;
    const char c = line_[at_++];
    switch (c) {
      case '"': out += '"'; return true;
      case '\\': out += '\\'; return true;
      case '/': out += '/'; return true;
      case 'b': out += '\b'; return true;
      case 'f': out += '\f'; return true;
      case 'n': out += '\n'; return true;
      case 'r': out += '\r'; return true;
      case 't': out += '\t'; return true;
      case 'u': {
        if (at_ + 4 > line_.size()) return false;
        char32_t point = 0;
        for (int i = 0; i < 4; ++i) {
          const int d = hex_digit_value(line_[at_ + static_cast<std::size_t>(i)]);
          if (d < 0) return false;
          point = point * 16 + static_cast<char32_t>(d);
        }
        at_ += 4;
        // Surrogate pairs are left to the full reader.
        if (point >= 0xD800 && point <= 0xDFFF) return false;
        append_utf8(out, point);
        return true;
      }
      default: return false;
    }
  }

  std::string_view line_;
  std::size_t at_ = 0;
};

bool read_quick_hit(QuickCursor& c, Hit& hit) {
  std::string text;
  if (!c.literal(R"({"path":)") || !c.string(text)) return false;
  hit.path = std::filesystem::path(std::move(text));
  // A path that is not UTF-8 comes as its bytes too; they are the path.
  if (c.literal(R"(,"path_bytes":)")) {
    std::string base64;
    if (!c.string(base64)) return false;
    std::optional<std::string> bytes = decode_base64(base64);
    if (!bytes) return false;
    hit.path = std::filesystem::path(std::move(*bytes));
  }
  if (!c.literal(R"(,"is_dir":)") || !c.boolean(hit.is_dir)) return false;
  if (c.literal(R"(,"snippet":)")) {
    std::string snippet;
    if (!c.string(snippet)) return false;
    hit.snippet = std::move(snippet);
  }
  // A score ("similar") is a float: the full reader's business.
  return c.literal("}");
}

bool read_quick_hits(QuickCursor& c, std::vector<Hit>& hits) {
  if (!c.literal("[")) return false;
  if (c.literal("]")) return true;
  // Inside a string a quote stands escaped, so this counts the hits left in
  // the line, of this list and of those after it: room for all of them at
  // once rather than a list that grows and moves.
  hits.reserve(c.count_ahead(R"({"path":)"));
  do {
    hits.emplace_back();
    if (!read_quick_hit(c, hits.back())) return false;
  } while (c.literal(","));
  return c.literal("]");
}

bool read_quick_group(QuickCursor& c, Group& group) {
  return c.literal(R"({"hits":)") && read_quick_hits(c, group.hits) && c.literal(R"(,"total":)") &&
         c.unsigned_number(group.total) && c.literal("}");
}

bool read_quick_off(QuickCursor& c, Off& off) {
  std::string name;
  if (!c.literal(R"({"off":)") || !c.string(name)) return false;
  std::size_t index = 0;
  while (index < kQuickOffNames.size() && kQuickOffNames[index] != name) ++index;
  if (index == kQuickOffNames.size()) return false;
  off = Off::of(static_cast<Off::Reason>(index));
  switch (off.reason) {
    case Off::Reason::not_read: {
      std::string folder;
      if (!c.literal(R"(,"detail":)") || !c.string(folder)) return false;
      off.folder = std::filesystem::path(std::move(folder));
      break;
    }
    case Off::Reason::meaning_error:
    case Off::Reason::ask_model:
      if (!c.literal(R"(,"detail":)") || !c.string(off.text)) return false;
      break;
    default: break;
  }
  return c.literal("}");
}

bool read_quick_offs(QuickCursor& c, std::vector<Off>& offs) {
  if (!c.literal("[")) return false;
  if (c.literal("]")) return true;
  do {
    offs.emplace_back();
    if (!read_quick_off(c, offs.back())) return false;
  } while (c.literal(","));
  return c.literal("]");
}

std::optional<Reply> read_quick_results(QuickCursor& c) {
  Results results;
  if (!c.literal(R"(,"hits":)") || !read_quick_hits(c, results.hits) || !c.literal(R"(,"total":)") ||
      !c.unsigned_number(results.total) || !c.literal(R"(,"micros":)") || !c.unsigned_number(results.micros) ||
      !c.literal("}") || !c.at_end())
    return std::nullopt;
  return Reply{std::move(results)};
}

std::optional<Reply> read_quick_found(QuickCursor& c) {
  Found found;
  if (!c.literal(R"(,"names":)") || !read_quick_group(c, found.names) || !c.literal(R"(,"in_files":)") ||
      !read_quick_group(c, found.in_files) || !c.literal(R"(,"about":)") || !read_quick_group(c, found.about) ||
      !c.literal(R"(,"history":)") || !read_quick_group(c, found.history) || !c.literal(R"(,"off":)") ||
      !read_quick_offs(c, found.off))
    return std::nullopt;
  if (c.literal(R"(,"about_later":true)")) found.about_later = true;
  if (!c.literal("}") || !c.at_end()) return std::nullopt;
  return Reply{std::move(found)};
}

}  // namespace

std::optional<Reply> read_hit_list_reply(std::string_view line) {
  QuickCursor c(line);
  if (c.literal(R"({"re":"results")")) return read_quick_results(c);
  if (c.literal(R"({"re":"found")")) return read_quick_found(c);
  return std::nullopt;
}

}  // namespace quendral::helper

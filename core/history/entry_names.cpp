#include "core/history/entry_names.h"

#include "core/base/utf8.h"

namespace quendral::history {

namespace {
constexpr std::string_view kDivisionSlash = "\u2215";
}

std::string safe_display_name(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : to_code_points(text)) {
    if (c == U'/' || c == U'\\' || c < 0x20 || (c >= 0x7F && c <= 0x9F))
      out += kDivisionSlash;
    else
      append_utf8(out, c);
  }
  return out;
}

std::string branch_entry_name(const vcs::BranchRow& row) {
  std::string out = row.current ? "* " : "";
  for (char c : row.name) {
    if (c == '/')
      out += kDivisionSlash;
    else
      out += c;
  }
  if (row.ahead != 0) out += " \u2191" + std::to_string(row.ahead);
  if (row.behind != 0) out += " \u2193" + std::to_string(row.behind);
  out += " \u00b7 ";
  out += safe_display_name(row.subject);
  return out;
}

std::string commit_entry_name(const vcs::CommitRow& row) {
  std::string out;
  std::size_t at = 0;
  for (int n = 0; n < 7 && at < row.id.size(); ++n) {
    ++at;
    while (at < row.id.size() && (static_cast<unsigned char>(row.id[at]) & 0xC0) == 0x80) ++at;
  }
  out = row.id.substr(0, at);
  out += ' ';
  out += safe_display_name(row.subject);
  return out;
}

}  // namespace quendral::history

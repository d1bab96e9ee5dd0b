/*
 * Sorts each line of scan output into a kind and adds it to the running outcome.
 * parse_clamscan_line looks at the text alone; ClamscanReader then finds the listed file by its
 * path inside the container and updates counts and lists. Lines of kind Other, and paths that were
 * not listed, change nothing.
 */
#include "core/tools/clamscan_lines.h"

namespace quendral {

namespace {

constexpr std::size_t kListedPaths = 100;  // of the unread and the partly read

bool ends_with(std::string_view s, std::string_view tail) { return s.ends_with(tail); }

}  // namespace

ClamscanLine parse_clamscan_line(std::string_view line) {
  ClamscanLine out;
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  // A line with a prefix is never taken as clean or found, whatever its ending; it can only become
  // Unread or Other.
  bool warned = false;
  for (std::string_view head : {"WARNING: ", "ERROR: "}) {
    if (line.starts_with(head)) {
      line.remove_prefix(head.size());
      warned = true;
    }
  }
  if (!line.starts_with("/")) return out;
  if (!warned && ends_with(line, ": OK")) {
    out.kind = ClamscanLine::Kind::Clean;
    out.path = std::string(line.substr(0, line.size() - 4));
    return out;
  }
  if (!warned && ends_with(line, ": Empty file")) {
    out.kind = ClamscanLine::Kind::Clean;
    out.path = std::string(line.substr(0, line.size() - 12));
    return out;
  }
  if (!warned && ends_with(line, " FOUND")) {
    const std::string_view body = line.substr(0, line.size() - 6);
    // The last ": " is the divider, since a path may hold one too: "/in/a: b.txt: Sig FOUND" gives
    // the path "/in/a: b.txt".
    const std::size_t cut = body.rfind(": ");
    if (cut == std::string_view::npos || cut == 0) return out;
    out.path = std::string(body.substr(0, cut));
    out.detail = std::string(body.substr(cut + 2));
    // The path is already set in `out`, so a fresh line is returned.
    if (out.detail.empty()) return ClamscanLine{};
    // A hit on an engine limit is not a finding: the file was read only in part.
    out.kind = out.detail.starts_with("Heuristics.Limits.Exceeded") ? ClamscanLine::Kind::Partly
                                                                      : ClamscanLine::Kind::Found;
    return out;
  }
  const std::size_t cut = line.rfind(": ");
  if (cut == std::string_view::npos || cut == 0) return out;
  const std::string_view why = line.substr(cut + 2);
  // Links and excluded files were passed over on purpose, so they are not reported as unread.
  if (why.empty() || why == "Symbolic link" || why == "Excluded") return out;
  out.kind = ClamscanLine::Kind::Unread;
  out.path = std::string(line.substr(0, cut));
  out.detail = std::string(why);
  return out;
}

// Keeps a reference to the listing, which must outlive the reader and keep its order, because
// by_inside_ and told_ go by index. For a repeated inside path the first entry wins.
ClamscanReader::ClamscanReader(const ScanListing& listing) : listing_(listing), told_(listing.files.size(), false) {
  for (std::size_t i = 0; i < listing.files.size(); ++i) by_inside_.emplace(listing.files[i].inside, i);
}

void ClamscanReader::line(std::string_view text, VirusScanOutcome& outcome) {
  const ClamscanLine read = parse_clamscan_line(text);
  if (read.kind == ClamscanLine::Kind::Other) return;
  auto it = by_inside_.find(read.path);
  if (it == by_inside_.end()) return;
  const ScanFile& file = listing_.files[it->second];
  // A file the engine names twice (a finding and a limit) is counted once
  // as scanned; each finding is kept.
  const bool first = !told_[it->second];
  told_[it->second] = true;
  switch (read.kind) {
    case ClamscanLine::Kind::Clean:
      if (first) ++outcome.scanned;
      break;
    case ClamscanLine::Kind::Found:
      if (first) ++outcome.scanned;
      if (outcome.found.size() < kMaxFindings) outcome.found.push_back({file.identity, file.path, read.detail});
      else outcome.more = true;
      break;
    case ClamscanLine::Kind::Partly:
      if (first) ++outcome.scanned;
      ++outcome.partly_count;
      // The list stops at its cap while the count goes on.
      if (outcome.partly.size() < kListedPaths) outcome.partly.push_back(file.path.string());
      break;
    case ClamscanLine::Kind::Unread:
      // An unread line adds nothing once the file has been named by an earlier line.
      if (!first) break;
      ++outcome.unread_count;
      if (outcome.unread.size() < kListedPaths) outcome.unread.push_back(file.path.string());
      break;
    case ClamscanLine::Kind::Other: break;
  }
}

}  // namespace quendral

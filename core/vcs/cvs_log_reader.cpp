/*
 * Turns the text of "cvs log" into revisions and then commits, in one pass over the lines and one
 * over the sorted revisions. The first pass remembers the current working file and reads a
 * revision line, its date line and the message below it; a revision whose date does not read is
 * left out. The revisions are then sorted by time, and the grouping depends on that order: the
 * first revision met for a commit gives the commit its time, author and subject. Commits refer to
 * revisions by index, so the revision list must not be reordered after grouping.
 */
#include <algorithm>
#include <map>
#include <unordered_map>

#include "core/base/siphash13.h"
#include "core/base/trim.h"
#include "core/base/utf8.h"
#include "core/text/white_space.h"
#include "core/vcs/civil_time.h"
#include "core/vcs/cvs_log.h"

namespace quendral::vcs {
namespace {

// The lines are views into the text, which must outlive them. A final newline adds no empty line
// at the end, and a "\r" is dropped only where a newline follows it.
std::vector<std::string_view> log_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    if (newline != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (newline == std::string_view::npos) break;
    text.remove_prefix(newline + 1);
  }
  return lines;
}

// Every one of the characters must be a digit, so a sign or a space gives nothing. The callers ask
// for at most four digits, which keeps the sum far from overflow.
std::optional<std::int64_t> number_at(std::string_view text, std::size_t at, std::size_t count) {
  if (at + count > text.size()) return std::nullopt;
  std::int64_t value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// "2004-05-14 12:34:56 +0200" or "2004/05/14 12:34:56" (UTC).
std::optional<std::int64_t> cvs_log_date(std::string_view text) {
  if (text.size() < 19) return std::nullopt;
  const char sep = text[4];
  if ((sep != '-' && sep != '/') || text[7] != sep || text[10] != ' ' || text[13] != ':' || text[16] != ':')
    return std::nullopt;
  const auto y = number_at(text, 0, 4), mo = number_at(text, 5, 2), d = number_at(text, 8, 2);
  const auto h = number_at(text, 11, 2), mi = number_at(text, 14, 2), s = number_at(text, 17, 2);
  if (!y || !mo || !d || !h || !mi || !s) return std::nullopt;
  // Second 60 is let through for leap seconds. The day is only held to 31 here, whatever the
  // month.
  if (*mo < 1 || *mo > 12 || *d < 1 || *d > 31 || *h > 23 || *mi > 59 || *s > 60) return std::nullopt;
  std::int64_t offset = 0;
  std::string_view rest = text.substr(19);
  // The separator decides the form: with "-" the rest must be exactly a space, a sign and four
  // digits, with "/" nothing may follow the seconds.
  if (sep == '-') {
    if (rest.size() != 6 || rest[0] != ' ' || (rest[1] != '+' && rest[1] != '-')) return std::nullopt;
    const auto oh = number_at(rest, 2, 2), om = number_at(rest, 4, 2);
    if (!oh || !om) return std::nullopt;
    offset = (*oh * 3600 + *om * 60) * (rest[1] == '-' ? -1 : 1);
  } else if (!rest.empty()) {
    return std::nullopt;
  }
  const std::optional<std::int64_t> seconds = civil_seconds(*y, *mo, *d, *h, *mi, *s);
  if (!seconds) return std::nullopt;
  // The offset is how far local time is ahead of UTC, so it is taken away: 12:34:56 +0200 has
  // offset 7200 and becomes 10:34:56 UTC.
  return *seconds - offset;
}

bool is_revision_number(std::string_view word) {
  if (word.empty()) return false;
  for (char c : word)
    if ((c < '0' || c > '9') && c != '.') return false;
  return true;
}

// The dashes must be the whole line, while the line of "=" is known by its start and may be
// longer.
bool ends_message(std::string_view line) {
  return line == std::string_view("----------------------------") ||
         line.rfind("=============", 0) == 0;
}

std::string first_line(std::string_view message) {
  std::string_view line = message.substr(0, message.find('\n'));
  if (line.size() < message.size() && !line.empty() && line.back() == '\r') line.remove_suffix(1);
  return std::string(line);
}

struct PairKey {
  std::string author;
  std::string message;
  bool operator==(const PairKey&) const = default;
};
// Multiplying one hash by 31 makes the order count, so swapping author and message gives another
// value. A collision only costs time, as the map still compares both strings.
struct PairHash {
  std::size_t operator()(const PairKey& k) const {
    return std::hash<std::string>()(k.author) * 31 + std::hash<std::string>()(k.message);
  }
};

}  // namespace

std::string cvs_synthetic_id(std::int64_t time, std::string_view author, std::string_view message) {
  SipHash13 hash;
  hash.write_u64(static_cast<std::uint64_t>(time));
  hash.write(author);
  // The byte 0xFF never occurs in valid UTF-8, so it marks where a text ends: author "ab" with
  // message "c" and author "a" with message "bc" are hashed differently.
  hash.write(std::string_view("\xFF", 1));
  hash.write(message);
  hash.write(std::string_view("\xFF", 1));
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id(16, '0');
  std::uint64_t value = hash.finish();
  // Digits are filled in from the right, four bits at a time, so a small value keeps its leading
  // zeros: 0x1a ends in "1a" after fourteen zeros.
  for (int i = 15; i >= 0; --i, value >>= 4) id[static_cast<std::size_t>(i)] = kHex[value & 15];
  return id;
}

CvsLog read_cvs_log(std::string_view output) {
  // The lines and everything cut from them are views into this copy, so it has to live until the
  // revisions have taken their own strings.
  const std::string text = to_valid_utf8(output);
  const std::vector<std::string_view> lines = log_lines(text);
  CvsLog log;
  std::string file;
  std::size_t i = 0;
  while (i < lines.size()) {
    const std::string_view line = lines[i];
    if (line.rfind("Working file: ", 0) == 0) {
      file = std::string(line.substr(14));
      std::replace(file.begin(), file.end(), '\\', '/');
      ++i;
      continue;
    }
    if (line.rfind("revision ", 0) != 0) {
      ++i;
      continue;
    }
    const std::vector<std::string_view> words = split_at_white_space(line.substr(9));
    if (words.empty() || !is_revision_number(words.front())) {
      ++i;
      continue;
    }
    const std::string number(words.front());
    if (i + 1 >= lines.size()) break;  // the revision has no date line
    const std::string_view date_line = lines[i + 1];
    // Both lines are passed before the date is tested, so a bad date line cannot hold the loop in
    // place.
    i += 2;
    if (date_line.rfind("date: ", 0) != 0) continue;
    std::map<std::string, std::string, std::less<>> fields;
    std::string_view rest = date_line;
    while (true) {
      const std::size_t semi = rest.find(';');
      const std::string_view piece = trim(rest.substr(0, semi));
      // Splitting at the first colon leaves those of the time alone: "date: 2004/05/14 12:34:56"
      // gives the key "date" and the value "2004/05/14 12:34:56".
      if (const std::size_t colon = piece.find(':'); colon != std::string_view::npos)
        fields[std::string(trim(piece.substr(0, colon)))] = std::string(trim(piece.substr(colon + 1)));
      if (semi == std::string_view::npos) break;
      rest.remove_prefix(semi + 1);
    }
    const auto date = fields.find("date");
    const std::optional<std::int64_t> time = date == fields.end() ? std::nullopt : cvs_log_date(date->second);
    if (!time || *time < 0) continue;
    std::vector<std::string_view> message;
    while (i < lines.size() && !ends_message(lines[i])) {
      // A "branches: " line is skipped only before the first message line; later on it is part of
      // what the author wrote.
      if (!(message.empty() && lines[i].rfind("branches: ", 0) == 0)) message.push_back(lines[i]);
      ++i;
    }
    CvsRevision revision;
    revision.file = file;
    revision.revision = number;
    if (auto a = fields.find("author"); a != fields.end()) revision.author = a->second;
    for (std::size_t m = 0; m < message.size(); ++m) {
      if (m != 0) revision.message += '\n';
      revision.message.append(message[m]);
    }
    if (auto c = fields.find("commitid"); c != fields.end()) revision.commit_id = c->second;
    revision.time = *time;
    if (auto s = fields.find("state"); s != fields.end()) revision.dead = s->second == "dead";
    log.revisions.push_back(std::move(revision));
  }

  // Being stable, the sort keeps revisions of the same second in the order the server printed
  // them.
  std::stable_sort(log.revisions.begin(), log.revisions.end(),
                   [](const CvsRevision& a, const CvsRevision& b) { return a.time > b.time; });

  std::unordered_map<std::string, std::size_t> by_id;
  std::unordered_map<PairKey, std::vector<std::size_t>, PairHash> by_pair;
  for (std::size_t r = 0; r < log.revisions.size(); ++r) {
    const CvsRevision& rev = log.revisions[r];
    // Returns an index and not a reference, because a later push_back may move the commits.
    auto open_commit = [&](std::string id) {
      CvsCommit commit;
      commit.row.id = std::move(id);
      commit.row.author = rev.author;
      commit.row.subject = first_line(rev.message);
      commit.row.time = rev.time;
      commit.revisions.push_back(r);
      log.commits.push_back(std::move(commit));
      return log.commits.size() - 1;
    };
    if (rev.commit_id) {
      // The 0 is a placeholder, replaced at once when the id is new. Revisions with a server id
      // are joined however far apart their times are.
      auto [it, fresh] = by_id.try_emplace(*rev.commit_id, 0);
      if (fresh) it->second = open_commit(*rev.commit_id);
      else log.commits[it->second].revisions.push_back(r);
      continue;
    }
    std::vector<std::size_t>& list = by_pair[PairKey{rev.author, rev.message}];
    // Newest first and every commit at least as new as this revision: the
    // differences shrink along the list, so the first close one is found by
    // a binary search.
    const auto close = std::partition_point(list.begin(), list.end(), [&](std::size_t c) {
      return log.commits[c].row.time - rev.time > kCvsCommitWindow;
    });
    if (close != list.end()) {
      log.commits[*close].revisions.push_back(r);
    } else {
      // Appending keeps the list newest first, as the binary search needs. Commits in one list are
      // more than 300 seconds apart, so their ids are made from different times.
      list.push_back(open_commit(cvs_synthetic_id(rev.time, rev.author, rev.message)));
    }
  }
  return log;
}

}  // namespace quendral::vcs

/*
 * Turns the state of a work tree into pieces of text for display, keeping catalog messages
 * untranslated until joined_fact_lines is given a function that words them. repo_facts gathers
 * everything first: it runs git for the remote's address, reads the fetch times from disk and
 * stores the finished status line. git_facts then only arranges those facts into lines, so it can
 * be called again without running a command. Addresses lose their credentials before they are
 * stored in the facts.
 */
#include "core/vcs/status_line.h"

#include <sys/stat.h>

#include "core/base/utf8.h"
#include "core/i18n/plural.h"
#include "core/text/local_time.h"
#include "core/text/white_space.h"
#include "core/vcs/git_command.h"
#include "core/vcs/tool_output.h"

namespace quendral::vcs {
namespace {

// Appends plain text, joining it to a plain piece before it.
void put(TextPieces& line, std::string_view text) {
  // Neighbouring plain texts end up in one piece, so a new piece starts only at the beginning of a
  // line or after a message.
  if (!line.empty())
    if (auto* last = std::get_if<std::string>(&line.back())) {
      last->append(text);
      return;
    }
  line.emplace_back(std::string(text));
}

std::string prefix_of(const WorkTreeStatus& status, const Glyphs& glyphs) {
  if (status.vcs == "git") return glyphs.branch;
  // A branch glyph that spells out "git" gets the system's own name in each such place: "git:"
  // becomes "hg:" for "hg". Other glyphs are followed by a space and the name.
  if (glyphs.branch.find("git") != std::string::npos) {
    std::string out;
    std::string_view rest = glyphs.branch;
    for (std::size_t at; (at = rest.find("git")) != std::string_view::npos; rest.remove_prefix(at + 3)) {
      out.append(rest.substr(0, at));
      out.append(status.vcs);
    }
    out.append(rest);
    return out;
  }
  return glyphs.branch + " " + std::string(status.vcs);
}

}  // namespace

namespace {

// The catalog key of an operation under way.
const char* operation_key(std::string_view operation) {
  if (operation == "rebase") return "git.op_rebase";
  if (operation == "merge") return "git.op_merge";
  if (operation == "cherry_pick") return "git.op_cherry_pick";
  if (operation == "revert") return "git.op_revert";
  if (operation == "bisect") return "git.op_bisect";
  return "git.op_conflict";
}

}  // namespace

TextPieces status_line_text(const WorkTreeStatus& status, const Glyphs& glyphs) {
  TextPieces line;
  put(line, prefix_of(status, glyphs));
  put(line, " ");
  // A detached head is worded as a message only when its commit id is known; otherwise it falls
  // through to the plain cases. Revision "42" with head "trunk" reads "42 trunk", and with an
  // empty head just "42".
  if (status.head == "(detached)" && status.oid)
    line.emplace_back(Message("git.detached", {{"commit", *status.oid}}));
  else if (status.head.empty() && status.revision)
    put(line, *status.revision);
  else if (status.revision)
    put(line, *status.revision + " " + status.head);
  else
    put(line, status.head);

  const std::pair<std::uint32_t, const std::string*> counts[] = {
      {status.ahead, &glyphs.ahead},         {status.behind, &glyphs.behind},
      {status.staged, &glyphs.staged},       {status.modified, &glyphs.modified},
      {status.deleted, &glyphs.deleted},     {status.untracked, &glyphs.untracked},
      {status.conflicts, &glyphs.conflict},  {status.stash, &glyphs.stash}};
  for (const auto& [count, glyph] : counts)
    if (count != 0) put(line, " " + *glyph + std::to_string(count));
  // Widened to 64 bits before adding, so that five 32-bit counts cannot wrap to 0. Commits ahead
  // or behind and stashes are left out: a tree that is only ahead by 2 still gets the clean glyph.
  const std::uint64_t changes = std::uint64_t{status.staged} + status.modified + status.deleted + status.untracked +
                                status.conflicts;
  if (changes == 0) put(line, " " + glyphs.clean);
  if (status.worktree) {
    put(line, " \u00b7 ");
    line.emplace_back(Message("git.worktree", {{"name", *status.worktree}}));
  }
  if (status.operation) {
    put(line, " \u00b7 ");
    line.emplace_back(Message(operation_key(*status.operation)));
  }
  return line;
}

RepoFacts repo_facts(const WorkTreeStatus& status, const Glyphs& glyphs) {
  RepoFacts facts;
  ProcessCommand remote = git_query_command(status.root);
  remote.arg("ls-remote").arg("--get-url");
  if (Result<CapturedOutput> run = run_to_end(remote); run && run->success()) {
    std::string url = url_without_credentials(trim_white_space(to_valid_utf8(run->out)));
    if (!url.empty()) facts.url = std::move(url);
  }
  std::optional<std::uint64_t> own = status.git_dir.empty() ? std::nullopt : fetch_head_time(status.git_dir);
  std::optional<std::uint64_t> common =
      status.common_dir.empty() ? std::nullopt : fetch_head_time(status.common_dir);
  // A linked worktree has its own FETCH_HEAD beside the one in the common directory, so the later
  // time wins: 100 and 250 give 250. If only one exists it is used, and if neither does the time
  // stays empty.
  if (own && common)
    facts.fetched = std::max(*own, *common);
  else
    facts.fetched = own ? own : common;
  facts.line = status_line_text(status, glyphs);
  facts.upstream = status.upstream;
  facts.ahead = status.ahead;
  facts.behind = status.behind;
  facts.git_like = status.vcs.empty() || status.vcs == "git" || status.vcs == "jj";
  return facts;
}

std::string joined_fact_lines(const std::vector<TextPieces>& lines, std::size_t from, std::size_t to,
                              const std::function<std::string(const Message&)>& words) {
  std::string text;
  // The range excludes `to`: with three lines, 1 to 9 joins the second and third, and 1 to 2 gives
  // the second alone.
  for (std::size_t i = from; i < to && i < lines.size(); ++i) {
    if (!text.empty()) text += " \u00b7 ";
    for (const auto& piece : lines[i]) {
      if (const auto* plain = std::get_if<std::string>(&piece))
        text += *plain;
      else
        text += words(std::get<Message>(piece));
    }
  }
  return text;
}

std::vector<TextPieces> git_facts(const RepoFacts& facts) {
  std::vector<TextPieces> lines{facts.line};
  if (!facts.git_like) return lines;
  if (facts.upstream)
    lines.push_back({Message("git.facts_upstream", {{"upstream", *facts.upstream},
                                                    {"ahead", localize_digits(std::to_string(facts.ahead))},
                                                    {"behind", localize_digits(std::to_string(facts.behind))}})});
  else
    lines.push_back({Message("git.facts_no_upstream")});
  // The minimum is taken while the time is still unsigned, so a huge value cannot turn negative in
  // the cast to a signed number.
  if (facts.fetched)
    lines.push_back({Message("git.facts_fetched",
                             {{"time", format_local_time(static_cast<std::int64_t>(
                                           std::min<std::uint64_t>(*facts.fetched, 253402300799ULL)))}})});
  else
    lines.push_back({Message("git.facts_never_fetched")});
  if (facts.url) lines.push_back({Message("git.facts_remote", {{"url", *facts.url}})});
  return lines;
}

std::optional<std::uint64_t> fetch_head_time(const std::filesystem::path& git_dir) {
  struct stat st {};
  // A time before 1970 is treated as no time, because the result is unsigned.
  if (::stat((git_dir / "FETCH_HEAD").c_str(), &st) != 0 || st.st_mtim.tv_sec < 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_mtim.tv_sec);
}

std::string url_without_credentials(std::string_view url) {
  const std::size_t marker = url.find("://");
  if (marker == std::string_view::npos) return std::string(url);
  std::string_view rest = url.substr(marker + 3);
  const std::size_t slash = rest.find('/');
  const std::string_view authority = rest.substr(0, slash);
  // The last "@" of the authority ends the credentials, since a password may hold one itself:
  // "u:p@w@host/x?q" is reduced to "host/x?q", and the next step leaves "host/x". An "@" after the
  // first slash belongs to the path and stays.
  const std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) rest.remove_prefix(at + 1);
  rest = rest.substr(0, rest.find_first_of("?#"));
  return std::string(url.substr(0, marker + 3)) + std::string(rest);
}

}  // namespace quendral::vcs

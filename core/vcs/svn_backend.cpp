/*
 * Answers history and file requests for a Subversion working copy by running svn against its
 * server and parsing the XML or raw bytes it prints. Each svn command is preceded by svn_gate,
 * which finds the working copy and checks that its server is allowed. For a path at a revision,
 * svn_target_of reads the local database, svn_url_at turns that into a URL valid at the revision,
 * and the method passes it to svn. Two process-wide caches, each behind its own mutex, hold
 * looked-up URLs and commit rows. Status is read without the gate, and branch operations are
 * refused.
 */
#include "core/vcs/svn_backend.h"

#include <sys/stat.h>

#include <mutex>

#include "core/base/utf8.h"
#include "core/platform/host_command.h"
#include "core/vcs/git_backend.h"
#include "core/vcs/safe_repo_path.h"
#include "core/vcs/server_copy.h"
#include "core/vcs/server_gate.h"
#include "core/vcs/server_names.h"
#include "core/vcs/server_run.h"
#include "core/vcs/svn_status.h"
#include "core/vcs/wc_db.h"

namespace quendral::vcs {
namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kSvnListCap = 32u << 20;
constexpr std::uint64_t kSvnInfoCap = 1u << 20;
constexpr std::uint64_t kSvnDiffCap = 2u << 20;
// Both caches are emptied as a whole once they hold more than their limit; no entry is aged out on
// its own.
constexpr std::size_t kSvnUrlCacheMost = 10000;
constexpr std::size_t kSvnCommitCacheMost = 20000;

struct SvnUrlAnswer {
  fs::path path;
  std::uint64_t revision;
  std::string url;
};
// Guards g_svn_urls, whose entries are found by path and revision together, since an item can have
// another URL at another revision.
std::mutex g_svn_url_mutex;
std::vector<SvnUrlAnswer> g_svn_urls;

std::mutex g_svn_commit_mutex;
std::vector<std::pair<fs::path, CommitRow>> g_svn_commits;

Error svn_on_server() { return on_server_error(ServerSystem::Subversion); }

ProcessCommand svn_command(std::initializer_list<std::string> args) {
  ProcessCommand command = host_command("svn");
  command.arg("--non-interactive");
  for (const std::string& a : args) command.arg(a);
  return command;
}

struct SvnGate {
  fs::path root;
  std::string root_url;
};

// The order matters: the repository URL comes from the working copy, its server must be allowed,
// and only then is the tool itself required. The first step that fails decides the error, so a
// server that is not allowed is reported even when svn is not installed.
Result<SvnGate> svn_gate(const fs::path& folder) {
  const std::optional<fs::path> root = find_svn_root(folder);
  if (!root) return svn_on_server();
  std::optional<std::string> url = svn_repository_root(*root);
  if (!url) return svn_on_server();
  const std::optional<std::string> server = svn_server(*url);
  if (!server) return svn_on_server();
  if (!server_is_allowed(*server)) return server_not_asked_error(*server);
  if (Status tool = require_server_tool(ServerSystem::Subversion); !tool) return std::move(tool).error();
  return SvnGate{*root, std::move(*url)};
}

std::string_view without_trailing_slashes(std::string_view url) {
  while (!url.empty() && url.back() == '/') url.remove_suffix(1);
  return url;
}

void remember_svn_commits(const fs::path& folder, const std::vector<CommitRow>& rows) {
  std::lock_guard lock(g_svn_commit_mutex);
  if (g_svn_commits.size() > kSvnCommitCacheMost) g_svn_commits.clear();
  for (const CommitRow& row : rows) {
    // Rows are told apart by folder and id together, so the same revision seen from two working
    // copies is held twice. A row already held is kept as it is.
    const bool known = std::any_of(g_svn_commits.begin(), g_svn_commits.end(),
                                   [&](const auto& e) { return e.first == folder && e.second.id == row.id; });
    if (!known) g_svn_commits.emplace_back(folder, row);
  }
}

std::optional<CommitRow> remembered_svn_commit(const fs::path& folder, const std::string& id) {
  std::lock_guard lock(g_svn_commit_mutex);
  // The row is returned as a copy, because another thread may clear the vector as soon as the lock
  // is released.
  for (const auto& [f, row] : g_svn_commits)
    if (f == folder && row.id == id) return row;
  return std::nullopt;
}

}  // namespace

const SvnBackend& svn_backend() {
  static const SvnBackend backend;
  return backend;
}

std::optional<fs::path> find_svn_root(const fs::path& folder) {
  fs::path at = folder;
  while (true) {
    struct stat st {};
    if (::stat((at / ".svn" / "wc.db").c_str(), &st) == 0 && S_ISREG(st.st_mode)) return at;
    // The nearest folder with a database wins. From "/w/a" the walk tries "/w/a", "/w" and "/",
    // then stops because the root has no relative part; a relative path stops when its parent
    // becomes empty.
    fs::path up = at.has_relative_path() ? at.parent_path() : fs::path();
    if (up.empty() || up == at) return std::nullopt;
    at = std::move(up);
  }
}

Result<std::uint64_t> parse_svn_revision(std::string_view rev) {
  std::uint64_t n = 0;
  // At least one digit must follow the "r": "r12" gives 12, while "r" and "12" are refused.
  if (rev.size() < 2 || rev.front() != 'r' || !parse_unsigned_decimal(rev.substr(1), n)) return no_commit_error(rev);
  return n;
}

std::string url_path_escape(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // The unsigned value keeps the table index within 0 to 15 for bytes above 0x7F. "/" stays so
    // that a whole path can be passed, while "@" is escaped and cannot be read as the start of a
    // revision: "a b@2" becomes "a%20b%402". As "%" is escaped too, text must pass through here
    // only once.
    const auto b = static_cast<unsigned char>(c);
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '/' || c == '_' || c == '~';
    if (keep) {
      out += c;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

Result<SvnTarget> svn_target_of(const fs::path& path) {
  Result<SvnGate> gate = svn_gate(path);
  if (!gate) return std::move(gate).error();
  const fs::path relative = path.lexically_relative(gate->root);
  // A path outside the root begins with ".." when made relative and is refused. The root itself
  // gives ".", which becomes the empty path for the database lookup.
  if (relative.empty() || *relative.begin() == "..") return svn_on_server();
  std::string relpath = relative == "." ? std::string() : relative.generic_string();
  if (!is_valid_utf8(relpath)) return svn_on_server();
  std::replace(relpath.begin(), relpath.end(), '\\', '/');
  std::unique_ptr<WcDb> db = open_wc_db(gate->root / ".svn" / "wc.db");
  if (!db) return svn_on_server();
  Result<BaseNode> node = svn_base_node(*db, relpath);
  if (!node) return not_in_commit_error(relpath, "BASE");
  if (!is_clean_relpath(node->repos_path)) return svn_on_server();
  SvnTarget target;
  target.item_url = node->repos_path.empty()
                        ? gate->root_url
                        : std::string(without_trailing_slashes(gate->root_url)) + "/" + url_path_escape(node->repos_path);
  // Moved only now, because both ways of building item_url above still read the root URL.
  target.root_url = std::move(gate->root_url);
  // A negative revision from the database becomes 0 instead of wrapping to a huge unsigned number.
  target.base_rev = node->revision < 0 ? 0 : static_cast<std::uint64_t>(node->revision);
  return target;
}

Result<std::string> svn_url_at(const fs::path& path, std::uint64_t revision, const std::string& below) {
  // This comes before the cache lookup, so a remembered URL is handed out only while the gate
  // still lets the server through.
  Result<SvnTarget> target = svn_target_of(path);
  if (!target) return std::move(target).error();
  std::optional<std::string> url;
  {
    // The lock covers the lookup only, not the svn run below, so a slow server does not hold up
    // callers asking about other paths.
    std::lock_guard lock(g_svn_url_mutex);
    for (const SvnUrlAnswer& a : g_svn_urls)
      if (a.path == path && a.revision == revision) url = a.url;
  }
  if (!url) {
    // The URL is pinned to the revision the working copy is based on, while -r names the one
    // wanted. With base 50 and revision 40, svn starts from the item as it was at 50 and follows
    // its history back to 40, which finds the old URL of something renamed since.
    Result<ServerOutput> info =
        run_server_output(svn_command({"info", "--xml", "-r", std::to_string(revision), "--",
                                       target->item_url + "@" + std::to_string(target->base_rev)}),
                          kSvnInfoCap);
    if (info) {
      const std::vector<SvnEntry> entries = read_svn_entries(info->bytes);
      const std::string_view root = without_trailing_slashes(target->root_url);
      if (!entries.empty()) {
        const std::string& found = entries.front().name;
        // The answer must be the root or lie below it. The slash test keeps a root ending in
        // "/repo" from matching "/repo2".
        const bool inside = found == root || (found.size() > root.size() && found.compare(0, root.size(), root) == 0 &&
                                              found[root.size()] == '/');
        if (inside && !has_control_character(found)) url = found;
      }
    }
    if (url) {
      // Only answers are kept: a lookup that failed or timed out is asked
      // again next time, so one slow answer does not fix a wrong URL.
      std::lock_guard lock(g_svn_url_mutex);
      if (g_svn_urls.size() > kSvnUrlCacheMost) g_svn_urls.clear();
      g_svn_urls.push_back({path, revision, *url});
    } else {
      // Without a usable answer the item's present URL is taken, for this call only.
      url = target->item_url;
    }
  }
  std::string result = *url;
  // `below` is added after the lookup, so one remembered URL serves everything under the path.
  // "src/a b" at revision 40 ends in "/src/a%20b@40".
  if (!below.empty()) result += "/" + url_path_escape(below);
  return result + "@" + std::to_string(revision);
}

std::optional<WorkTreeStatus> SvnBackend::status(const fs::path& folder) const {
  const std::optional<fs::path> root = find_svn_root(folder);
  if (!root) return std::nullopt;
  return svn_status(*root);
}

Result<CommitList> SvnBackend::commits(const fs::path& repo, const std::string& path, std::size_t limit) const {
  if (Result<SvnGate> gate = svn_gate(repo); !gate) return std::move(gate).error();
  // One row more than the limit is requested to learn whether there are more: for 100 it asks for
  // 101, and if 101 arrive the list is marked truncated and shortened to 100. The "@" at the end
  // is an empty peg revision, so an "@" in a file name is not taken for one. The path is relative,
  // hence the working directory set below.
  ProcessCommand command =
      svn_command({"log", "--xml", "--limit", std::to_string(limit + 1), "--", (path.empty() ? "." : path) + "@"});
  command.cwd = repo;
  Result<ServerOutput> output = run_server_output(std::move(command), kSvnListCap);
  if (!output) return std::move(output).error();
  CommitList list;
  list.rows = read_svn_log(output->bytes);
  list.truncated = output->cut || list.rows.size() > limit;
  if (list.rows.size() > limit) list.rows.resize(limit);
  remember_svn_commits(repo, list.rows);
  return list;
}

Result<std::vector<BranchRow>> SvnBackend::branches(const fs::path&) const { return svn_on_server(); }
Result<std::string> SvnBackend::switch_branch(const fs::path&, const std::string&) const { return svn_on_server(); }
Result<std::string> SvnBackend::create_branch(const fs::path&, const std::string&, const std::string&) const {
  return svn_on_server();
}
// Changes get the same answer as the branch operations above, without starting svn.
Status SvnBackend::refused_change() const { return svn_on_server(); }

Result<CommitRow> SvnBackend::commit_info(const fs::path& repo, const std::string& rev) const {
  Result<std::uint64_t> n = parse_svn_revision(rev);
  if (!n) return std::move(n).error();
  const std::string id = "r" + std::to_string(*n);
  // A remembered row is returned before the gate, so showing a commit that was already listed
  // needs no server.
  if (std::optional<CommitRow> known = remembered_svn_commit(repo, id)) return *known;
  Result<SvnTarget> target = svn_target_of(repo);
  if (!target) return std::move(target).error();
  // The log is asked of the repository root, so a revision that did not touch this folder is found
  // as well.
  Result<ServerOutput> output = run_server_output(
      svn_command({"log", "--xml", "-r", std::to_string(*n), "--limit", "1", "--",
                   target->root_url + "@" + std::to_string(*n)}),
      kSvnInfoCap);
  if (!output) return std::move(output).error();
  std::vector<CommitRow> rows = read_svn_log(output->bytes);
  remember_svn_commits(repo, rows);
  if (rows.empty()) return no_commit_error(rev);
  return rows.front();
}

Result<std::vector<TreeEntry>> SvnBackend::list_tree(const fs::path& repo, const std::string& rev,
                                                     const std::string& folder) const {
  Result<std::uint64_t> n = parse_svn_revision(rev);
  if (!n) return std::move(n).error();
  Result<std::string> url = svn_url_at(repo, *n, folder);
  if (!url) return std::move(url).error();
  Result<ServerOutput> output = run_server_output(svn_command({"list", "--xml", "--", *url}), kSvnListCap);
  if (!output) return std::move(output).error();
  std::vector<TreeEntry> entries;
  for (SvnEntry& e : read_svn_entries(output->bytes))
    if (is_safe_entry_name(e.name))
      entries.push_back(TreeEntry{std::move(e.name), e.is_dir ? "tree" : "blob", e.size});
  return entries;
}

Result<FileBytes> SvnBackend::read_file_at(const fs::path& repo, const std::string& rev, const std::string& path,
                                           std::uint64_t cap) const {
  Result<std::uint64_t> n = parse_svn_revision(rev);
  if (!n) return std::move(n).error();
  Result<std::string> url = svn_url_at(repo, *n, path);
  if (!url) return std::move(url).error();
  // The strict form is used because the bytes printed before a failure would otherwise pass for
  // the whole file.
  Result<ServerOutput> output = run_server_output_strict(svn_command({"cat", "--", *url}), cap);
  if (!output) return std::move(output).error();
  return FileBytes{std::move(output->bytes), output->cut};
}

Result<CommitDiff> SvnBackend::commit_diff(const fs::path& repo, const std::string& rev,
                                           const std::string& path) const {
  Result<std::uint64_t> n = parse_svn_revision(rev);
  if (!n) return std::move(n).error();
  Result<std::string> url = svn_url_at(repo, *n, path);
  if (!url) return std::move(url).error();
  // --internal-diff keeps svn from starting an external diff program set in the user's
  // configuration. The cut flag goes along to mark_diff_cut, so a diff stopped at the cap can be
  // marked.
  Result<ServerOutput> output = run_server_output(
      svn_command({"diff", "--internal-diff", "-c", std::to_string(*n), "--", *url}), kSvnDiffCap);
  if (!output) return std::move(output).error();
  return mark_diff_cut(std::move(output->bytes), output->cut);
}

Status SvnBackend::copy_out(const HistoryLocation& location, const std::string& rev, const fs::path& destination,
                            std::uint64_t budget) const {
  Result<CommitRow> row = commit_info(location.repo_dir, rev);
  if (!row) return std::move(row).error();
  Result<std::uint64_t> n = parse_svn_revision(rev);
  if (!n) return std::move(n).error();
  Result<std::string> url = svn_url_at(location.repo_dir, *n, location.inner);
  if (!url) return std::move(url).error();
  Result<ServerOutput> info = run_server_output_strict(svn_command({"info", "--xml", "--", *url}), kSvnInfoCap);
  if (!info) return std::move(info).error();
  const std::vector<SvnEntry> item = read_svn_entries(info->bytes);
  const bool folder = !item.empty() && item.front().is_dir;
  ProcessCommand list = folder ? svn_command({"list", "--xml", "-R", "--", *url}) : svn_command({"list", "--xml", "--", *url});
  Result<ServerOutput> listing = run_server_output_strict(std::move(list), kSvnListCap);
  if (!listing) return std::move(listing).error();
  // A listing that was cut would lead to a copy with files missing, so it is refused before
  // anything is written.
  if (listing->cut) return Error::message("vcs.svn_list_too_long");
  const std::vector<SvnEntry> entries = read_svn_entries(listing->bytes);

  std::vector<std::pair<std::string, std::string>> plan;
  if (!folder) {
    if (!entries.empty()) plan.emplace_back(std::string(), *url);
  } else {
    // The revision is taken off the end so that the names can go before it: "x/src@40" and "a.txt"
    // give "x/src/a.txt@40". The last "@" is the right one, since svn_url_at appends the revision
    // at the end.
    const std::string base = url->substr(0, url->rfind('@'));
    // Only files enter the plan. Names come from the server and become paths below the
    // destination, so one such as "../x" is dropped here.
    for (const SvnEntry& e : entries)
      if (!e.is_dir && !has_unsafe_component(e.name, '/') && is_safe_repo_path(e.name))
        plan.emplace_back(e.name, base + "/" + url_path_escape(e.name) + "@" + std::to_string(*n));
  }
  if (plan.empty()) return not_in_commit_error(location.inner, rev);

  ServerCopy copy(destination, row->time, budget);
  for (const auto& [relative, source] : plan) {
    if (!is_safe_repo_path(relative)) continue;
    const fs::path target = relative.empty() ? destination : destination / relative;
    // Each file is a separate svn run, and the first one that fails ends the copy before finish is
    // reached.
    if (Status written = copy.write_file(target, svn_command({"cat", "--", source}), source); !written) return written;
  }
  copy.finish();
  return {};
}

std::optional<std::string> SvnBackend::resolve_rev(const fs::path&, const std::string& rev) const {
  // A revision's name is its whole id; HEAD is known to the server only.
  Result<std::uint64_t> number = parse_svn_revision(rev);
  // Only the form is checked, so a well-formed number resolves even if the repository has no such
  // revision.
  if (!number) return std::nullopt;
  return "r" + std::to_string(*number);
}
bool SvnBackend::is_ancestor(const fs::path& repo, const std::string& ancestor, const std::string& descendant) const {
  return git_backend().is_ancestor(repo, ancestor, descendant);
}
Result<PathHistory> SvnBackend::path_history(const fs::path& repo, const std::string& rev,
                                             const std::string& folder) const {
  return git_backend().path_history(repo, rev, folder);
}
Result<std::vector<LogRecord>> SvnBackend::commit_messages(const fs::path& repo, const std::string& rev,
                                                           const std::optional<std::string>& since,
                                                           std::size_t limit) const {
  return git_backend().commit_messages(repo, rev, since, limit);
}

}  // namespace quendral::vcs

/*
 * Tells where the commit of each git dependency stands relative to the HEAD of a local checkout. A
 * dependency's URI and a checkout's remote URLs are both reduced to the same lower-case host/path
 * key, and equal keys pair them. The commit is then looked up in that checkout and its ancestry
 * compared with HEAD. All git calls go through run_git, whose exit status carries most of the
 * answers, so the order of the questions decides the resulting kind.
 */
#include "core/provenance/source_check.h"

#include <algorithm>
#include <charconv>
#include <sys/wait.h>

#include "core/base/ascii_case.h"
#include "core/base/hex_digit.h"
#include "core/base/utf8.h"
#include "core/text/white_space.h"
#include "core/vcs/git_command.h"
#include "core/vcs/tool_output.h"

namespace quendral::provenance {
namespace {

namespace fs = std::filesystem;

std::string_view trim_slashes(std::string_view text) {
  while (text.starts_with('/')) text.remove_prefix(1);
  while (text.ends_with('/')) text.remove_suffix(1);
  return text;
}

std::string trimmed_output(const std::string& out) { return std::string(trim_white_space(to_valid_utf8(out))); }

}  // namespace

// Both sides of the comparison must pass through here. Slashes go before the suffix, so
// "/Acme/Tool.git/" also loses its ".git"; with host "GitHub.com:443" the key is
// "github.com/acme/tool".
std::string repository_key(std::string_view host, std::string_view path) {
  host = host.substr(0, host.find(':'));
  path = trim_slashes(path);
  if (path.ends_with(".git")) path.remove_suffix(4);
  return ascii_lower(host) + "/" + ascii_lower(path);
}

// Accepts URLs with a scheme and the scp-like form. Text with neither "://" nor a colon, such as a
// plain local path, gives none.
std::optional<std::string> remote_url_key(std::string_view url) {
  url = trim_white_space(url);
  std::string_view host, path;
  if (const std::size_t scheme = url.find("://"); scheme != std::string_view::npos) {
    const std::string_view rest = url.substr(scheme + 3);
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    host = rest.substr(0, slash);
    path = rest.substr(slash + 1);
  } else {
    const std::size_t colon = url.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    host = url.substr(0, colon);
    path = url.substr(colon + 1);
  }
  if (const std::size_t at = host.rfind('@'); at != std::string_view::npos) host = host.substr(at + 1);
  return repository_key(host, path);
}

std::optional<GitSourceRef> parse_git_source_uri(const ResourceDescriptor& d) {
  if (!d.uri || !d.uri->starts_with("git+")) return std::nullopt;
  auto commit = d.digest.find("gitCommit");
  if (commit == d.digest.end()) commit = d.digest.find("sha1");
  if (commit == d.digest.end()) return std::nullopt;
  const std::string_view rest = std::string_view(*d.uri).substr(4);
  const std::size_t scheme = rest.find("://");
  if (scheme == std::string_view::npos) return std::nullopt;
  const std::string_view after = rest.substr(scheme + 3);
  const std::size_t slash = after.find('/');
  std::string_view authority = after.substr(0, slash);
  std::string_view path = slash == std::string_view::npos ? std::string_view() : after.substr(slash + 1);
  GitSourceRef out;
  // The authority was split off first, so an "@" found here starts the ref and is not the end of a
  // user name.
  if (const std::size_t at = path.find('@'); at != std::string_view::npos) {
    out.ref = std::string(path.substr(at + 1));
    path = path.substr(0, at);
  }
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
  out.repository = repository_key(authority, path);
  out.commit = ascii_lower(commit->second);
  return out;
}

// A git that could not be run returns the default status -1, the same as one ended by a signal.
// Its error output is dropped, so callers have only the status and standard output to go by.
GitRun run_git(const fs::path& folder, const std::vector<std::string>& args) {
  ProcessCommand command = vcs::git_command(folder, vcs::filter_overrides(folder));
  for (const std::string& a : args) command.arg(a);
  command.stderr_mode = StdioMode::Null;
  Result<CapturedOutput> run = vcs::run_to_end(command);
  if (!run) return {};
  GitRun out;
  out.status = WIFEXITED(run->status) ? WEXITSTATUS(run->status) : -1;
  out.out = std::move(run->out);
  return out;
}

// The whole trimmed output must be one number; empty output, trailing text or overflow gives none
// instead of a partial count.
std::optional<std::uint64_t> rev_list_count(const fs::path& root, const std::string& range) {
  const GitRun run = run_git(root, {"rev-list", "--count", range});
  if (run.status != 0) return std::nullopt;
  const std::string trimmed = trimmed_output(run.out);
  std::string_view text = trimmed;
  if (text.starts_with('+')) text.remove_prefix(1);
  std::uint64_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return n;
}

std::vector<SourceCheckState> check_git_sources(const std::vector<ResourceDescriptor>& dependencies,
                                                const fs::path& attestation, const std::optional<fs::path>& other_folder) {
  using Kind = SourceCheckState::Kind;
  std::vector<SourceCheckState> out;
  // The checkouts near the file and in the other panel, asked once.
  std::optional<std::vector<fs::path>> roots;
  // Git is asked for roots only once a dependency parses as a git source, and the answer is kept
  // for the later ones. Two folders in one checkout give one root, and the attestation's own
  // checkout is tried first.
  auto checkout_roots = [&]() -> const std::vector<fs::path>& {
    if (roots) return *roots;
    roots.emplace();
    std::vector<fs::path> folders{attestation.parent_path()};
    if (other_folder) folders.push_back(*other_folder);
    for (const fs::path& folder : folders) {
      if (folder.empty()) continue;
      const GitRun run = run_git(folder, {"rev-parse", "--show-toplevel"});
      if (run.status != 0) continue;
      const fs::path root(trimmed_output(run.out));
      if (!root.empty() && std::find(roots->begin(), roots->end(), root) == roots->end()) roots->push_back(root);
    }
    return *roots;
  };
  for (const ResourceDescriptor& d : dependencies) {
    SourceCheckState state;
    const std::optional<GitSourceRef> source = parse_git_source_uri(d);
    if (!source) {
      out.push_back(state);
      continue;
    }
    // Stands unless a root with a matching remote is found.
    state.kind = Kind::NoCheckout;
    for (const fs::path& root : checkout_roots()) {
      const GitRun remotes = run_git(root, {"config", "--get-regexp", "^remote\\..*\\.url$"});
      // git config exits with 1 when no key matches, which merely leaves no lines to read, so only
      // a run without an exit status is skipped.
      if (remotes.status < 0) continue;
      bool matches = false;
      std::string_view rest = remotes.out;
      while (!rest.empty() && !matches) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        const std::size_t space = line.find(' ');
        if (space == std::string_view::npos) continue;
        // Each line is a key, a space and the URL. A URL without a key yields an empty optional,
        // which equals no repository.
        matches = remote_url_key(line.substr(space + 1)) == source->repository;
      }
      if (matches) {
        state.root = root;
        break;
      }
    }
    if (state.root.empty()) {
      out.push_back(state);
      continue;
    }
    // The "^{commit}" suffix below makes cat-file succeed only if the object exists and leads to a
    // commit, so the hash of a file or tree counts as Missing.
    const std::string& commit = source->commit;
    // A short or odd commit is never handed to git.
    if (commit.size() < 7 || !all_hex_digits(commit) ||
        run_git(state.root, {"cat-file", "-e", commit + "^{commit}"}).status != 0) {
      state.kind = Kind::Missing;
      out.push_back(state);
      continue;
    }
    // A commit counts as its own ancestor, so this also holds when the commit is HEAD; the two
    // cases are told apart inside.
    if (run_git(state.root, {"merge-base", "--is-ancestor", commit, "HEAD"}).status == 0) {
      // At HEAD only when it is HEAD, not when the count fails.
      const GitRun head = run_git(state.root, {"rev-parse", "HEAD"});
      // A prefix test, because the statement may carry an abbreviated commit of seven digits or
      // more.
      if (head.status == 0 && ascii_lower(trimmed_output(head.out)).starts_with(commit)) {
        state.kind = Kind::AtHead;
      } else {
        state.kind = Kind::Behind;
        state.count = rev_list_count(state.root, commit + "..HEAD");
        // Zero commits between would contradict Behind. It can arise when HEAD could not be read
        // above, so the number is withheld.
        if (state.count == 0u) state.count.reset();
      }
    } else if (run_git(state.root, {"merge-base", "--is-ancestor", "HEAD", commit}).status == 0) {
      state.kind = Kind::Ahead;
      state.count = rev_list_count(state.root, "HEAD.." + commit);
    } else {
      // Neither ancestry question was answered with yes, as on branches that have diverged.
      state.kind = Kind::Elsewhere;
    }
    out.push_back(state);
  }
  return out;
}

}  // namespace quendral::provenance

#pragma once
// The git sources of a build looked up in the checkouts on this machine:
// near the attestation file or in the other panel's folder. Only local,
// read-only git commands run, with hooks, filters and the file system
// monitor off; nothing is ever fetched.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/provenance/attestation.h"

namespace quendral::provenance {

struct GitSourceRef {
  std::string repository;  // host/path, lower case
  std::string commit;      // lower case
  std::optional<std::string> ref;
};

struct SourceCheckState {
  enum class Kind : std::uint8_t { NotGit, NoCheckout, Missing, AtHead, Behind, Ahead, Elsewhere };
  Kind kind = Kind::NotGit;
  // Behind and Ahead: the commits between; none when git could not count them.
  std::optional<std::uint64_t> count;
  std::filesystem::path root;  // the checkout, for every kind after NoCheckout
  bool operator==(const SourceCheckState&) const = default;
};

std::optional<GitSourceRef> parse_git_source_uri(const ResourceDescriptor& d);
std::string repository_key(std::string_view host, std::string_view path);
std::optional<std::string> remote_url_key(std::string_view url);

struct GitRun {
  int status = -1;  // the exit status; -1 when git did not start or was killed
  std::string out;
};
// git in `folder` with every filter of its repository switched off.
GitRun run_git(const std::filesystem::path& folder, const std::vector<std::string>& args);
// The number git counts for `rev-list --count <range>`, or none.
std::optional<std::uint64_t> rev_list_count(const std::filesystem::path& root, const std::string& range);

// One state per dependency, in order.
std::vector<SourceCheckState> check_git_sources(const std::vector<ResourceDescriptor>& dependencies,
                                                const std::filesystem::path& attestation,
                                                const std::optional<std::filesystem::path>& other_folder);

}  // namespace quendral::provenance

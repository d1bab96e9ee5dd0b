/*
 * Works out readable labels for cloud storage from three kinds of evidence: mounted file systems,
 * the names of GVfs entries, and the settings of sync clients. Mounts are first filtered by file
 * system type, then named from the folder, the remote or the type. Settings are parsed from text
 * handed in, giving folders with their labels. Each route ends in the same joining step, which
 * keeps a detail from repeating the name.
 */
#include "core/space/cloud_labels.h"

#include <algorithm>
#include <iterator>

#include <nlohmann/json.hpp>

#include "core/base/ascii_case.h"
#include "core/base/trim.h"
#include "core/text/text_lines.h"
#include "core/base/utf8.h"
#include "core/text/unicode_case.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {


// `pattern` must be in lower case, since it is compared with a lowered name. `whole` asks for
// equality instead of a matching start: it keeps short words from claiming others, so "boxes" is
// not taken for "box".
struct KnownCloud {
  std::string_view pattern;
  std::string_view name;
  bool whole;
};
constexpr KnownCloud kKnownClouds[] = {
    {"onedrive", "OneDrive", false},          {"dropbox", "Dropbox", false},
    {"google drive", "Google Drive", false},  {"googledrive", "Google Drive", false},
    {"my drive", "Google Drive", false},      {"proton drive", "Proton Drive", false},
    {"protondrive", "Proton Drive", false},   {"icloud", "iCloud Drive", false},
    {"mobile documents", "iCloud Drive", false}, {"pcloud", "pCloud", false},
    {"nextcloud", "Nextcloud", false},        {"mega", "MEGA", true},
    {"box", "Box", true},
};

// FUSE file systems that hold no cloud: encryption, overlays, packages,
// the desktop's portals, and mounts of another kind found elsewhere.
constexpr std::string_view kNotClouds[] = {
    "doc",  "portal",     "bindfs",      "lxcfs",    "encfs",     "cryfs", "gocryptfs",
    "squashfuse", "vmhgfs-fuse", "ntfs-3g", "fuse-overlayfs", "snapfuse", "mergerfs",
};

// The search goes on after the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty, or the loop would not end.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The user and host of an account, as the label shows them.
std::string user_at_host(const std::string& user, const std::string& host) {
  // A user that already contains "@" is shown without the host, which would otherwise add a second
  // one.
  if (user.empty()) return host;
  if (host.empty() || user.find('@') != std::string::npos) return user;
  return user + "@" + host;
}

}  // namespace

std::optional<std::string> cloud_name_of(std::string_view name) {
  const std::string lower = lower_case(name);
  for (const KnownCloud& known : kKnownClouds)
    if (known.whole ? lower == known.pattern : lower.starts_with(known.pattern)) return std::string(known.name);
  return std::nullopt;
}

// A detail that only repeats the name, whatever its ASCII case, is dropped: "Dropbox" with
// "dropbox" stays "Dropbox".
std::string join_place_label(std::string_view name, std::string_view detail) {
  if (detail.empty() || ascii_equal_any_case(name, detail)) return std::string(name);
  return std::string(name) + " \u2013 " + std::string(detail);
}

std::optional<std::string> cloud_mount_label(std::string_view source, const fs::path& mount_point,
                                             std::string_view fs_type) {
  // Brings the BSD spellings to the Linux form first, so that the tests below need only one:
  // "fusefs.rclone" becomes "fuse.rclone".
  std::string type = replace_all(replace_all(std::string(fs_type), "fusefs", "fuse"), "puffs", "fuse");
  if (type != "fuse" && type != "davfs") {
    // SSH mounts are no cloud, and the GVfs mount is only the root that holds its entries, which
    // gvfs_mount_label names one by one.
    if (!type.starts_with("fuse.") || type == "fuse.sshfs" || type == "fuse.gvfsd-fuse") return std::nullopt;
    const std::string_view subtype = std::string_view(type).substr(5);
    if (std::find(std::begin(kNotClouds), std::end(kNotClouds), subtype) != std::end(kNotClouds)) return std::nullopt;
    if (lower_case(subtype).find("appimage") != std::string::npos) return std::nullopt;
  }
  std::string_view kind = type;
  while (kind.starts_with("fuse.")) kind.remove_prefix(5);
  const std::string folder = to_valid_utf8(mount_point.filename().string());
  // Without a colon, find gives npos and the whole source is taken; "work:docs" gives "work".
  const std::string remote(source.substr(0, source.find(':')));
  // The folder's name is tried first, then the remote, then the type. An rclone mount of
  // "work:docs" on a folder "Dropbox" is thus named "Dropbox" and labelled with the detail "work".
  std::optional<std::string> name = cloud_name_of(folder);
  if (!name) name = cloud_name_of(remote);
  if (!name) name = cloud_name_of(kind);
  if (!name) {
    // A bare "fuse" type says nothing about the service, so the folder serves as the name; it is
    // the detail as well, and the join then shows it once.
    if (kind == "fuse") name = folder;
    else if (kind == "davfs") name = "WebDAV";
    else if (kind == "google-drive-ocamlfuse") name = "Google Drive";
    else name = std::string(kind);
  }
  const std::string detail = kind == "rclone" && !remote.empty() ? remote : folder;
  return join_place_label(*name, detail);
}

// Looks through comma-separated key=value pieces. The "=" must follow the key directly, so "user"
// does not match "username=x". Only "%40" and "%2F" are decoded: "user=a%40b" gives "a@b". A
// missing key and an empty value both give an empty string.
std::string gvfs_mount_param(std::string_view params, std::string_view key) {
  while (true) {
    const std::size_t comma = params.find(',');
    const std::string_view piece = params.substr(0, comma);
    if (piece.size() > key.size() && piece.starts_with(key) && piece[key.size()] == '=')
      return replace_all(replace_all(std::string(piece.substr(key.size() + 1)), "%40", "@"), "%2F", "/");
    if (comma == std::string_view::npos) return {};
    params.remove_prefix(comma + 1);
  }
}

// For "davs:host=cloud,prefix=%2Fremote.php%2Fwebdav,user=u" the prefix tells Nextcloud from plain
// WebDAV, and the label joins "Nextcloud" with "u@cloud". An unlisted scheme gives none.
std::optional<std::string> gvfs_mount_label(std::string_view entry_name) {
  const std::size_t colon = entry_name.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view scheme = entry_name.substr(0, colon);
  const std::string_view params = entry_name.substr(colon + 1);
  std::string name;
  if (scheme == "dav" || scheme == "davs")
    name = gvfs_mount_param(params, "prefix").find("remote.php") != std::string::npos ? "Nextcloud" : "WebDAV";
  else if (scheme == "onedrive")
    name = "OneDrive";
  else if (scheme == "google-drive")
    name = "Google Drive";
  else
    return std::nullopt;
  const std::string user = gvfs_mount_param(params, "user");
  // The host is shown only along with a user; without one the label is the service's name alone.
  const std::string detail = user.empty() ? std::string() : user_at_host(user, gvfs_mount_param(params, "host"));
  return join_place_label(name, detail);
}

// The first line that starts with the key and "=" wins, whatever section it stands in. The key is
// not trimmed, so an indented line does not match.
std::string cloud_config_value(std::string_view text, std::string_view key) {
  for (std::string_view line : text_lines(text))
    if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == '=')
      return std::string(trim(line.substr(key.size() + 1)));
  return {};
}

std::vector<SyncFolder> sync_client_folders(std::string_view text, std::string_view client) {
  std::vector<SyncFolder> out;
  for (std::string_view line : text_lines(text)) {
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, equals);
    std::vector<std::string_view> parts;
    for (std::size_t at = 0;;) {
      const std::size_t slash = key.find('\\', at);
      parts.push_back(key.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at));
      if (slash == std::string_view::npos) break;
      at = slash + 1;
    }
    if (parts.size() != 4 || parts[3] != "localPath" ||
        (parts[1] != "Folders" && parts[1] != "Multifolders" && parts[1] != "FoldersWithPlaceholders"))
      continue;
    const std::string account(parts[0]);
    std::string user = cloud_config_value(text, account + "\\dav_user");
    if (user.empty()) user = cloud_config_value(text, account + "\\user");
    const std::string url = cloud_config_value(text, account + "\\url");
    const std::size_t scheme = url.rfind("://");
    // Cuts the address down to its host: what precedes and includes "://" goes first, since its
    // slashes would otherwise end the cut below too early.
    std::string host = scheme == std::string::npos ? url : url.substr(scheme + 3);
    host = host.substr(0, host.find('/'));
    // Quotes must go before trailing separators, because a closing quote hides the separator in
    // front of it.
    std::string_view path = trim(line.substr(equals + 1));
    while (path.starts_with('"')) path.remove_prefix(1);
    while (path.ends_with('"')) path.remove_suffix(1);
    while (path.ends_with('/') || path.ends_with('\\')) path.remove_suffix(1);
    out.push_back({join_place_label(client, user_at_host(user, host)), std::string(path)});
  }
  return out;
}

std::vector<SyncFolder> dropbox_folders(std::string_view json_text) {
  std::vector<SyncFolder> out;
  // With exceptions turned off, malformed text yields a discarded value, which ends in an empty
  // list instead of a throw.
  const nlohmann::json info = nlohmann::json::parse(json_text, nullptr, false);
  if (info.is_discarded() || !info.is_object()) return out;
  // nlohmann's object keeps its members ordered by key.
  for (const auto& [key, value] : info.items()) {
    if (!value.is_object() || !value.contains("path") || !value["path"].is_string()) continue;
    // A key other than the two known ones is shown as it stands. A business account shows its
    // team's name where that is a string, else "Business".
    std::string detail = key;
    if (key == "personal") detail = "Personal";
    else if (key == "business")
      detail = value.contains("team_name") && value["team_name"].is_string() ? value["team_name"].get<std::string>()
                                                                             : "Business";
    out.push_back({join_place_label("Dropbox", detail), value["path"].get<std::string>()});
  }
  return out;
}

}  // namespace quendral

#pragma once
// The labels of cloud places, read from what the machine has: a mount's
// source, folder and type, a gvfs mount's folder name, the configuration of
// the Nextcloud and ownCloud clients and Dropbox's info.json.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quendral {

// The display name of a known cloud service the name begins with ("box" and
// "mega" whole), compared lower-cased; none.
std::optional<std::string> cloud_name_of(std::string_view name);

// "name – detail", or the name alone when the detail is empty or the name
// in other ASCII case.
std::string join_place_label(std::string_view name, std::string_view detail);

// The label one mount gives, or none for a mount that is no cloud place.
std::optional<std::string> cloud_mount_label(std::string_view source, const std::filesystem::path& mount_point,
                                             std::string_view fs_type);

// The label of a gvfs mount's folder name (such as "dav:host=h,user=u"), or
// none for a scheme that is no cloud.
std::optional<std::string> gvfs_mount_label(std::string_view entry_name);

// A key's value in a gvfs mount name's parameters ("%40" and "%2F" decoded).
std::string gvfs_mount_param(std::string_view params, std::string_view key);

// A key's value in a sync client's configuration text, trimmed; empty.
std::string cloud_config_value(std::string_view text, std::string_view key);

struct SyncFolder {
  std::string label;
  std::string path;
  bool operator==(const SyncFolder&) const = default;
};

// The folders of a Nextcloud or ownCloud configuration text, labelled with
// `client` and the account's user and host.
std::vector<SyncFolder> sync_client_folders(std::string_view text, std::string_view client);

// The folders of Dropbox's info.json text; none when it is not an object.
std::vector<SyncFolder> dropbox_folders(std::string_view json_text);

}  // namespace quendral

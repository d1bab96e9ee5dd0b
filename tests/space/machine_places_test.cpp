// The special places of the go-to menu: the readers of bectl's and jls's
// lists, and the cloud places found in a mount table, the gvfs folder, the
// sync clients' configuration and Dropbox's info.json of a made-up machine.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/space/bsd_places.h"
#include "core/space/cloud_places.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

// Columns are split at tabs: name, flags, mount point, with later ones optional, as "side" shows.
// N sets the first flag; R or T sets the second, so "NR" gives both and "T" only the second. A
// mount point of "-" becomes no value. The row with two columns and the one with a blank name are
// dropped.
TEST(BsdPlaces, BectlRows) {
  const auto rows = parse_bectl_list(
      "default\tNR\t/\t12G\t2024-01-02 10:00\r\n"
      "old\t-\t-\t1G\t2023-01-01\n"
      "next\tT\t-\t1G\tdate\n"
      "side\t-\t/mnt/side\n"
      "short\tNR\n"
      " \tN\t/\n");
  const std::vector<BootEnvironmentRow> want = {
      {"default", true, true, "/"},
      {"old", false, false, std::nullopt},
      {"next", false, true, std::nullopt},
      {"side", false, false, "/mnt/side"},
  };
  EXPECT_EQ(rows, want);
}

// A row needs a jid and three more fields. Outer blanks and a plus sign are accepted, so "  +4 db"
// gives 4. The heading, -1 and "abc" give no row, nor does 4294967296, which is 2^32 and one past
// the largest 32-bit unsigned value.
TEST(BsdPlaces, JlsRows) {
  const auto rows = parse_jls_list(
      "jid name path host.hostname\n"
      "3 web /jails/web webhost\n"
      "  +4 db /jails/db dbhost  \n"
      "-1 bad /jails/bad host\n"
      "abc bad /jails/bad host\n"
      "4294967296 big /jails/big host\n"
      "5 short /jails/short\n");
  const std::vector<JailRow> want = {{3, "web", "/jails/web", "webhost"}, {4, "db", "/jails/db", "dbhost"}};
  EXPECT_EQ(rows, want);
}

// For rclone the source decides: the remote name before the colon becomes a known service ("box:"
// gives "Box") or is shown after "rclone". Other labels draw on the last folder of the mount
// point, as "/mnt/g" ends in "g". No label means the mount is not a cloud place.
TEST(CloudPlaces, MountLabels) {
  const struct {
    const char* source;
    const char* mount;
    const char* type;
    std::optional<std::string> label;
  } cases[] = {
      {"gdrive:Photos", "/home/me/GDrive", "fuse.rclone", "rclone \u2013 gdrive"},
      {"onedrive:", "/home/me/OneDrive", "fuse.rclone", "OneDrive"},
      {"https://h/dav", "/mnt/dav", "davfs", "WebDAV \u2013 dav"},
      {"x", "/mnt/Dropbox", "fuse", "Dropbox"},
      {"x", "/mnt/backup", "fuse", "backup"},
      {"x", "/mnt/s", "fusefs.sshfs", std::nullopt},
      {"box:", "/mnt/r", "fusefs.rclone", "Box"},
      {"x", "/mnt/a", "fuse.Tool.AppImage", std::nullopt},
      {"x", "/mnt/a", "fuse.portal", std::nullopt},
      {"x", "/mnt/a", "fuseblk", std::nullopt},
      {"srv:/x", "/mnt/n", "nfs", std::nullopt},
      {"x", "/mnt/g", "fuse.google-drive-ocamlfuse", "Google Drive \u2013 g"},
  };
  // Type and mount name the failing case, because most sources are just "x".
  for (const auto& c : cases) EXPECT_EQ(cloud_mount_label(c.source, c.mount, c.type), c.label) << c.type << " " << c.mount;
}

// The part before the colon picks the service, and the values after it are percent-decoded. A
// prefix of /remote.php/webdav turns plain WebDAV into Nextcloud. The user "me%40mail" already
// holds an @ once decoded, so the host is not appended. Without a user the service name stands
// alone.
TEST(CloudPlaces, GvfsLabels) {
  const struct {
    const char* name;
    std::optional<std::string> label;
  } cases[] = {
      {"dav:host=files,ssl=true,user=me,prefix=%2Fremote.php%2Fwebdav", "Nextcloud \u2013 me@files"},
      {"dav:host=files,ssl=true,user=me", "WebDAV \u2013 me@files"},
      {"davs:host=files,user=me%40mail", "WebDAV \u2013 me@mail"},
      {"google-drive:host=gmail.com,user=me", "Google Drive \u2013 me@gmail.com"},
      {"onedrive:host=x", "OneDrive"},
      {"sftp:host=files,user=me", std::nullopt},
      {"nocolon", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(gvfs_mount_label(c.name), c.label) << c.name;
}

TEST(CloudPlaces, SyncClientAndDropboxFolders) {
  // The leading number ties a folder to its account, whose user and url come only after the
  // folders here. Line ends, quotes and the trailing slash must go from the paths. Account 1 has
  // no user, so its label is the url's host and port alone.
  const std::string cfg =
      "[Accounts]\n"
      "0\\Folders\\1\\localPath=/home/me/Nextcloud/\r\n"
      "0\\Folders\\2\\localPath=\"/home/me/Work\"\n"
      "0\\Folders\\1\\localPath\\x=/ignored\n"
      "0\\Folder\\1\\localPath=/ignored\n"
      "0\\dav_user=me\n"
      "0\\url=https://files/remote\n"
      "1\\Multifolders\\1\\localPath=/home/me/Other\n"
      "1\\url=http://cloud.example.org:8080/nc\n";
  const std::vector<SyncFolder> want = {{"Nextcloud \u2013 me@files", "/home/me/Nextcloud"},
                                        {"Nextcloud \u2013 me@files", "/home/me/Work"},
                                        {"Nextcloud \u2013 cloud.example.org:8080", "/home/me/Other"}};
  EXPECT_EQ(sync_client_folders(cfg, "Nextcloud"), want);

  // Order counts in this comparison: the team folder comes first although the text names the
  // personal one first. "other" has no path and gives no row.
  const std::vector<SyncFolder> dropbox = {{"Dropbox \u2013 Lab", "/home/me/Lab Dropbox"},
                                           {"Dropbox \u2013 Personal", "/home/me/Dropbox"}};
  EXPECT_EQ(dropbox_folders(R"({"personal": {"path": "/home/me/Dropbox"}, "business": {"path": "/home/me/Lab Dropbox",
    "team_name": "Lab"}, "other": {"host": 1}}  )"),
            dropbox);
  // Valid JSON that is no object and text cut short both give an empty list.
  EXPECT_TRUE(dropbox_folders("[1]").empty());
  EXPECT_TRUE(dropbox_folders("{").empty());
}

TEST(CloudPlaces, FoundOnceEachExistingAndSorted) {
  testing::ScratchDir scratch;
  const fs::path home = scratch.path() / "home";
  const fs::path runtime = scratch.path() / "run";
  const fs::path gdrive = home / "GDrive";
  const fs::path nc = home / "Nextcloud";
  for (const fs::path& p : {gdrive, nc, runtime / "gvfs" / "dav:host=files,user=me,prefix=%2Fremote.php"})
    fs::create_directories(p);
  const fs::path table = scratch.path() / "mountinfo";
  // After the lone dash come the type and the source. "Gone" is never created, so its mount must
  // not be listed.
  testing::write_file(table, "36 35 0:50 / " + gdrive.string() + " rw - fuse.rclone gdrive:Photos rw\n" +
                                 "37 35 0:51 / " + nc.string() + " rw - fuse nextcloud rw\n" +
                                 "38 35 0:52 / " + (home / "Gone").string() + " rw - fuse.rclone gone: rw\n");
  fs::create_directories(home / ".config" / "Nextcloud");
  // The doubled slash makes this path differ from the mount's as text, so the two match as one
  // folder only once trailing slashes are ignored.
  testing::write_file(home / ".config" / "Nextcloud" / "nextcloud.cfg",
                      "0\\Folders\\1\\localPath=" + nc.string() + "//\n0\\dav_user=me\n0\\url=https://files\n");
  testing::ScopedEnv env;
  env.only_home(home.string()).set("XDG_RUNTIME_DIR", runtime.string());

  std::vector<std::string> names;
  for (const MachinePlace& place : collect_cloud_places({table})) {
    names.push_back(place.name);
    EXPECT_EQ(place.kind, "cloud");
    EXPECT_FALSE(place.note);
  }
  // The folder found as a mount and in nextcloud.cfg is listed once, as the mount.
  EXPECT_EQ(names, (std::vector<std::string>{"Nextcloud", "Nextcloud \u2013 me@files", "rclone \u2013 gdrive"}));

  // Without a runtime folder, no "gvfs" is read from anywhere else.
  env.unset("XDG_RUNTIME_DIR");
  // The two mounts remain; only the gvfs place is lost.
  EXPECT_EQ(collect_cloud_places({table}).size(), 2u);
  const auto found = find_cloud_places({table});
  ASSERT_TRUE(found);
  EXPECT_EQ(found->size(), 2u);
}

}  // namespace
}  // namespace quendral

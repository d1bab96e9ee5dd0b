/*
 * Checks how the text of a CVS/Root file becomes a server, and the order of the questions before
 * that server is used. A parsed server has a short display form, which is shown to the user and
 * stored as the permission, and the full root, which cvs needs. The gate looks for the CVS folder
 * first, then the permission, then the cvs program, and each missing part has its own error key.
 */
#include "core/vcs/cvs_server.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/notices/notices.h"
#include "core/vcs/server_gate.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"
#include "tests/vcs/allowed_servers.h"

namespace quendral::vcs {
namespace {

namespace fs = std::filesystem;

TEST(CvsServer, RootsAndWhatTheUserSees) {
  // User, password and path are left out of the display of a remote server; a local one shows its
  // path. Port 24a1 is not a number and 240100 is above 65535, so both lines are refused.
  const struct {
    const char* line;
    std::optional<std::string> display;
  } cases[] = {
      {":pserver:ann:pw@host:2401/cvs", "pserver://host:2401"},
      {":ext:ann@host/cvs", "ext://host"},
      {"ann@host:/cvs", "ext://host"},
      {"host:/cvs\r\n", "ext://host"},
      {"/srv/cvs", "/srv/cvs"},
      {":local:/srv/cvs", "/srv/cvs"},
      {":fork:/srv/cvs", "/srv/cvs"},
      {":local:srv", std::nullopt},
      {":pserver;proxy=x:host:/cvs", std::nullopt},
      {":gserver:host:/cvs", std::nullopt},
      {":ab:host:/cvs", std::nullopt},
      {":pserver:host", std::nullopt},
      {":pserver:host/", std::nullopt},
      {":ext:[::1]:/cvs", std::nullopt},
      {":pserver:host:24a1/cvs", std::nullopt},
      {":pserver:host:240100/cvs", std::nullopt},
      {":ext:-oProxy@host/cvs", std::nullopt},
      {":ext:-host/cvs", std::nullopt},
      {"host:/c\tvs", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    std::optional<CvsServer> server = parse_cvs_root(c.line);
    EXPECT_EQ(server ? std::optional<std::string>(server->display) : std::nullopt, c.display) << c.line;
  }
  // Only the line end is removed here; the user and password stay in the root.
  EXPECT_EQ(parse_cvs_root(":pserver:ann:pw@host:2401/cvs\n")->root, ":pserver:ann:pw@host:2401/cvs");
}

TEST(CvsServer, TheGateAsksThePermissionBeforeTheProgram) {
  testing::ScratchDir dir;
  fs::create_directories(dir / "wc" / "CVS");
  testing::write_file(dir / "wc" / "CVS" / "Root", ":pserver:ann:secret@cvs.example.org:2401/cvs\r\n");
  testing::write_file(dir / "wc" / "file.c", "x");
  EXPECT_EQ(cvs_folder_of(dir / "wc" / "file.c"), dir / "wc");
  EXPECT_EQ(cvs_folder_of(dir / "elsewhere"), std::nullopt);

  testing::ScopedEnv env;
  // Points at a folder that was never made, so no cvs can be found. The first error is still about
  // the permission, which shows that it is asked before the program is looked for.
  env.set("PATH", (dir / "empty").string());
  testing::AllowedServers allowed;
  Result<std::string> asked = allowed_cvs_root(dir / "wc");
  ASSERT_FALSE(asked);
  EXPECT_EQ(asked.error().msg().key, "vcs.server_not_asked");
  EXPECT_EQ(*asked.error().msg().arg("server"), "pserver://cvs.example.org:2401");

  // The permission is matched against the display form, without user, password or path.
  allowed.set({"pserver://cvs.example.org:2401"});
  Result<std::string> missing = allowed_cvs_root(dir / "wc");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().msg().key, "notice.wc_tool_missing");
  // The failed search is also remembered outside the returned error.
  EXPECT_TRUE(vcs_tool_missing(MissingVcsTool::Cvs));

  Result<std::string> none = allowed_cvs_root(dir / "elsewhere");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().msg().key, "vcs.on_server");
}

}  // namespace
}  // namespace quendral::vcs

#include "core/vcs/server_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quendral::vcs {
namespace {

TEST(SvnServer, KeepsSchemeHostAndPortOnly) {
  const struct {
    const char* url;
    std::optional<std::string> server;
  } cases[] = {
      {"svn://host/repo", "svn://host"},
      {"https://ann@host:8443/x", "https://host:8443"},
      {"svn+ssh://ann@host/repo/trunk", "svn+ssh://host"},
      {"svn+ssh://bob@host/other", "svn+ssh://host"},
      {"file:///srv/repo///", "file:///srv/repo"},
      {"svn://[::1]:3690/repo", "svn://[::1]:3690"},
      {"svn://[::1]/repo", "svn://[::1]"},
      {"http://host:0/", "http://host:0"},
      {"SVN://host/repo", std::nullopt},
      {"Https://host/repo", std::nullopt},
      {"ftp://host/repo", std::nullopt},
      {"svn+ssh://-oProxyCommand=x/repo", std::nullopt},
      {"svn+ssh://-x@host/repo", std::nullopt},
      {"svn+ssh://%2Dx@host/repo", std::nullopt},
      {"svn+ssh://%2dx@host/repo", std::nullopt},
      {"svn://host:123456/repo", std::nullopt},
      {"svn://host:12a/repo", std::nullopt},
      {"svn://:80/repo", std::nullopt},
      {"svn://::1/repo", std::nullopt},
      {"svn://host/re\tpo", std::nullopt},
      {"svn://host/repo\n", std::nullopt},
      {"no scheme", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(svn_server(c.url), c.server) << c.url;
}

TEST(ServerNames, EntryNamesAndPathPieces) {
  for (const char* bad : {"", ".", "..", "a/b", "a\\b", "new\nline", "del\x7f"})
    EXPECT_FALSE(is_safe_entry_name(bad)) << bad;
  for (const char* good : {"a b", ".hidden", "...", "na\xc3\xafve"}) EXPECT_TRUE(is_safe_entry_name(good)) << good;

  EXPECT_TRUE(has_unsafe_component("a/../b", '/'));
  EXPECT_TRUE(has_unsafe_component("a//b", '/'));
  EXPECT_TRUE(has_unsafe_component("/a", '/'));
  EXPECT_TRUE(has_unsafe_component("a/", '/'));
  EXPECT_FALSE(has_unsafe_component("my docs/a file.txt", '/'));

  EXPECT_TRUE(is_valid_server_host("example.org"));
  EXPECT_TRUE(is_valid_server_host("[fe80::1]"));
  EXPECT_FALSE(is_valid_server_host("[fe80::g]"));
  EXPECT_FALSE(is_valid_server_host("-host"));
  EXPECT_FALSE(is_valid_server_host(std::string(254, 'a')));
}

}  // namespace
}  // namespace quendral::vcs

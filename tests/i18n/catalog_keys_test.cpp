// Every catalog key the program's code names must be in the en-GB catalog.
//
// Convention: at the call sites tr(, tr_plural(, Error::message(, Message(,
// Message{ and Message::plural( write the key as a string literal, as the
// first argument ("stop.done.copy"). This test reads all of core/ and app/
// and checks each such literal that looks like a key (dot-separated
// lower-case words) against the merged en-GB catalog. A key built at run
// time escapes the check, so build one only where a literal cannot serve.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/i18n/catalog.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

// The text with every comment replaced by spaces; literals are kept.
std::string without_comments(std::string_view src) {
  std::string out(src);
  std::size_t i = 0;
  while (i < out.size()) {
    char c = out[i];
    if (c == '"' || c == '\'') {
      for (++i; i < out.size() && out[i] != c && out[i] != '\n'; ++i)
        if (out[i] == '\\') ++i;
      ++i;
    } else if (c == '/' && i + 1 < out.size() && out[i + 1] == '/') {
      for (; i < out.size() && out[i] != '\n'; ++i) out[i] = ' ';
    } else if (c == '/' && i + 1 < out.size() && out[i + 1] == '*') {
      std::size_t end = out.find("*/", i + 2);
      end = end == std::string::npos ? out.size() : end + 2;
      for (; i < end; ++i)
        if (out[i] != '\n') out[i] = ' ';
    } else {
      ++i;
    }
  }
  return out;
}

bool is_ident(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

bool key_shaped(std::string_view s) {
  if (s.empty() || s.front() == '.' || s.back() == '.' || s.find('.') == std::string_view::npos) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || (c == '.' && s[i + 1] != '.');
    if (!ok) return false;
  }
  return true;
}

// Key-shaped literals given first to the catalog call sites in `src`.
std::vector<std::string> keys_used_in(std::string_view source) {
  const std::string src = without_comments(source);
  struct Site {
    std::string_view name;
    std::string_view opens;  // what may follow the name
  };
  static constexpr Site kSites[] = {{"tr_plural", "("}, {"tr", "("}, {"Error::message", "("},
                                    {"Message::plural", "("}, {"Message", "({"}};
  std::vector<std::string> keys;
  for (const Site& site : kSites) {
    for (std::size_t at = src.find(site.name); at != std::string::npos; at = src.find(site.name, at + 1)) {
      if (at > 0 && is_ident(src[at - 1])) continue;
      std::size_t i = at + site.name.size();
      if (i < src.size() && is_ident(src[i])) continue;  // MessageArg, trace
      while (i < src.size() && std::isspace(static_cast<unsigned char>(src[i]))) ++i;
      if (site.name == "Message") {  // also a declaration: Message m{"key"}
        std::size_t j = i;
        while (j < src.size() && is_ident(src[j])) ++j;
        if (j > i && !std::isdigit(static_cast<unsigned char>(src[i]))) {
          i = j;
          while (i < src.size() && std::isspace(static_cast<unsigned char>(src[i]))) ++i;
        }
      }
      if (i >= src.size() || site.opens.find(src[i]) == std::string_view::npos) continue;
      for (++i; i < src.size() && std::isspace(static_cast<unsigned char>(src[i])); ++i) {
      }
      if (i >= src.size() || src[i] != '"') continue;
      std::size_t end = src.find('"', i + 1);
      if (end == std::string::npos) continue;
      std::string literal = src.substr(i + 1, end - i - 1);
      if (key_shaped(literal)) keys.push_back(std::move(literal));
    }
  }
  return keys;
}

TEST(CatalogKeys, ScannerFindsKeysAtCallSitesOnly) {
  const char* sample = R"src(
    auto a = tr("stop.stopped");
    auto b = quendral::tr_plural( "files.count", n, {});
    return Error::message("cli.no_folder", {{"path", p}});
    Message m{"notice.config_refused"};
    auto p = Message::plural("files.selected", 2);
    Message q("x.y");
    throw Error(Message{"err.temp"});
    // tr("in.comment") is not code
    /* Message("in.block") */
    MessageArg{"not.ours"}; my_tr("not.ours"); tr(key); tr("Not a key"); tr("nodots");
    auto s = "tr(\"inside.literal\")";
  )src";
  std::vector<std::string> keys = keys_used_in(sample);
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"cli.no_folder", "err.temp", "files.count", "files.selected",
                                            "notice.config_refused", "stop.stopped", "x.y"}));
}

TEST(CatalogKeys, EveryKeyTheCodeNamesIsInTheEnglishCatalog) {
  Catalogs catalogs(embedded_catalog_source());
  const CatalogMap& en = catalogs.catalog(*language_row("en-GB"));
  const fs::path root = QUENDRAL_SOURCE_DIR;
  std::size_t scanned = 0;
  for (const char* top : {"core", "app"}) {
    for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
      const fs::path& path = entry.path();
      if (!entry.is_regular_file() || (path.extension() != ".cpp" && path.extension() != ".h")) continue;
      std::ifstream in(path, std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      for (const std::string& key : keys_used_in(text.str())) {
        ++scanned;
        EXPECT_TRUE(en.count(key)) << fs::relative(path, root).string() << " uses " << key
                                   << ", which core/i18n/catalogs/en-GB/ lacks";
      }
    }
  }
  EXPECT_GT(scanned, 0u) << "no catalog call sites found under " << root;
}

}  // namespace
}  // namespace quendral

/*
 * Checks how catalog texts are looked up, filled, merged, indexed and embedded. The early tests
 * read a small in-memory source through tr, with ScopedCatalogSource putting it in place and
 * LanguageGuard choosing the language. Others call the merge, index and fill functions directly,
 * and the last group runs on the catalogs built into the program. The UI language is shared state,
 * so a test that changes it must leave en-GB behind for the tests that call tr without choosing
 * one.
 */
#include "core/i18n/catalog.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "core/i18n/embedded_catalogs.h"
#include "core/i18n/language.h"
#include "core/i18n/tr.h"
#include "tests/i18n/language_guard.h"

namespace quendral {
namespace {

// A small set of catalogs with the shapes the real ones have: a full en-GB,
// a North American overlay, a German catalog with its Swiss overlay, and an
// empty Austrian one.
std::shared_ptr<const CatalogSource> sample_catalogs() {
  // std::less<> makes the map searchable by string_view, without building a std::string for each
  // search.
  return std::make_shared<MemoryCatalogSource>(std::map<std::string, std::vector<std::string>, std::less<>>{
      {"en-GB",
       {R"({"app.move_to_trash": "Move to bin", "stop.stopped": "Stopped",
            "files.count": {"one": "{n} file", "other": "{n} files"}})",
        R"({"greet.hello": "Hello {name}", "only.english": "English only"})"}},
      {"en-CA", {R"({"app.move_to_trash": "Move to trash"})"}},
      {"de",
       {R"({"app.move_to_trash": "In den Papierkorb", "stop.stopped": "Angehalten",
            "street.name": "Straße „Mitte“ – GROẞ",
            "preview.font_sample3": "Fußgänger „Zitat“ ẞ"})"}},
      {"de-CH", {R"({"preview.font_sample3": "Fußgänger „Zitat“ ẞ"})"}},
      {"de-AT", {"{}\n"}},
      {"fr", {"this is not json"}},
  });
}

// The search goes from the language's own catalog to its base and then to en-GB. For de-AT,
// "only.english" takes all three steps: the Austrian catalog is empty, the German one lacks the
// key, and English has it.
TEST(CatalogLookup, FallsBackThroughOverlayBaseAndEnglish) {
  ScopedCatalogSource scope(sample_catalogs());
  struct Case {
    std::string_view language, key, want;
  };
  const Case cases[] = {
      // the regional overlay wins; keys it lacks come from en-GB (base "en" is no table code)
      {"en-CA", "app.move_to_trash", "Move to trash"},
      {"en-CA", "stop.stopped", "Stopped"},
      // an empty catalog is passed over: Austrian German reads German
      {"de-AT", "app.move_to_trash", "In den Papierkorb"},
      {"de-AT", "only.english", "English only"},
      // es-AR has no catalog here and its base "es" is no table code: straight to en-GB
      {"es-AR", "stop.stopped", "Stopped"},
      // a catalog that does not parse behaves as empty
      {"fr", "stop.stopped", "Stopped"},
      // found nowhere: the key itself
      {"de", "no.such.key", "no.such.key"},
  };
  for (const Case& c : cases) {
    // A fresh guard in each round puts en-GB back before the next case sets its own language.
    LanguageGuard lang(c.language);
    EXPECT_EQ(tr(c.key), c.want) << c.language << " " << c.key;
  }
}

// Swiss texts are made from the German ones by replacing letters and quotation marks: "Straße"
// becomes "Strasse", the capital ẞ in "GROẞ" becomes "SS", and „Mitte“ becomes «Mitte». Entries of
// the de-CH overlay are taken as written, so they can keep an ß.
TEST(CatalogLookup, SwissGermanIsDerivedFromGermanUnderItsOverlay) {
  ScopedCatalogSource scope(sample_catalogs());
  LanguageGuard lang("de-CH");
  EXPECT_EQ(tr("street.name"), "Strasse «Mitte» – GROSS");
  EXPECT_EQ(tr("stop.stopped"), "Angehalten");
  // the overlay puts the German spelling back where it matters
  EXPECT_EQ(tr("preview.font_sample3"), "Fußgänger „Zitat“ ẞ");
  EXPECT_EQ(tr("only.english"), "English only");
}

TEST(CatalogLookup, BuildsOnlyTheCatalogsALookupReaches) {
  struct Recording : CatalogSource {
    // Mutable because fragments() is const and still has to record each request.
    mutable std::vector<std::string> asked;
    // Held as a member because fragments() returns a view of it; a local string would leave the
    // caller with a dangling view.
    std::string en = R"({"a.b": "x"})";
    std::vector<std::string_view> fragments(std::string_view code) const override {
      asked.emplace_back(code);
      if (code == "en-GB") return {en};
      return {};
    }
  };
  auto source = std::make_shared<Recording>();
  Catalogs catalogs(source);
  EXPECT_TRUE(source->asked.empty()) << "nothing is parsed before the first lookup";
  ASSERT_NE(catalogs.lookup("de-AT", "a.b"), nullptr);
  // The order is the fallback path itself. A language that is not on it, such as fr, is never
  // asked for.
  EXPECT_EQ(source->asked, (std::vector<std::string>{"de-AT", "de", "en-GB"}));
  ASSERT_NE(catalogs.lookup("de-AT", "a.b"), nullptr);
  // The repeated lookup passes through de-AT and de again, so catalogs that came out empty have to
  // be remembered too.
  EXPECT_EQ(source->asked.size(), 3u) << "each catalog is built once";
}

// Plain tr does not choose by count: it takes the "other" form and treats n as an ordinary
// argument.
TEST(CatalogLookup, PluralEntryReadByTrGivesItsOtherForm) {
  ScopedCatalogSource scope(sample_catalogs());
  EXPECT_EQ(tr("files.count"), "{n} files");
  EXPECT_EQ(tr("files.count", {{"n", "4"}}), "4 files");
}

// Each pair is applied to the whole text before the next one, so the order of arguments matters.
// With a = "{b}" first, "{a} and {b}" becomes "{b} and {b}" and then "x and x"; with b first, the
// "{b}" that a brings in stays. A value is not searched again for its own placeholder, which is
// why "{a}" can stand for itself without looping.
TEST(FillArgs, ReplacesPairByPairInOrder) {
  struct Case {
    std::string_view text;
    std::vector<MessageArg> args;
    std::string_view want;
  };
  const Case cases[] = {
      {"Hello {name}, {name}!", {{"name", "Ann"}}, "Hello Ann, Ann!"},
      {"{a} and {b}", {{"a", "{b}"}, {"b", "x"}}, "x and x"},
      {"{a} and {b}", {{"b", "x"}, {"a", "{b}"}}, "{b} and x"},
      {"no placeholders", {{"a", "1"}}, "no placeholders"},
      {"{{a}}", {{"a", "1"}}, "{1}"},
      {"{missing} stays", {}, "{missing} stays"},
      {"{a}{a}", {{"a", "{a}"}}, "{a}{a}"},
  };
  for (const Case& c : cases) EXPECT_EQ(fill_args(c.text, c.args), c.want) << c.text;
}

TEST(CatalogLookup, MissingKeyIsReturnedUnfilled) {
  EXPECT_EQ(tr("no.such.key", {{"name", "x"}}), "no.such.key");
}

// A key counts as defined twice whether the copies are in two fragments (a.y) or in one (b.x). The
// array is valid JSON but no object, so it is reported like a broken fragment, by its index
// counted from 0. Merging skips it and lets the later value win: a.y ends as "3", and the keys
// left are a.x, a.y and b.x.
TEST(MergeCatalogFragments, FindsKeysDefinedTwice) {
  std::string_view fragments[] = {R"({"a.x": "1", "a.y": "2"})", R"({"b.x": "1", "a.y": "3", "b.x": "4"})",
                                  "[1, 2]"};
  EXPECT_EQ(duplicate_catalog_keys(fragments),
            (std::vector<std::string>{"a.y", "b.x", "<fragment 2 does not parse>"}));
  CatalogMap map;
  merge_catalog_fragments(fragments, map);
  EXPECT_EQ(map.size(), 3u);
  EXPECT_EQ(map.at("a.y"), "3");
}

// CatalogIndex finds values without merging everything first, so it must agree with
// merge_catalog_fragments on every odd input: a byte order mark, repeated keys, brackets inside
// strings, escaped keys, and fragments that are broken or hold no object.
TEST(CatalogIndex, FindsWhatMergingTheFragmentsKeeps) {
  const std::string_view fragments[] = {
      "\xEF\xBB\xBF{\"a.one\": \"first\", \"a.two\": \"kept\", \"a.one\": \"second\"}",
      R"( { "a.braces" : "} { ] [ \" , :" , "a.plural": {"one": "{n} x", "other": "{n} xs"},
            "a.list": [1, {"b": [2]}], "a.num": -1.5e3, "a.yes": true, "a.no": null,
            "a\u002eescaped": "by its escape", "a.tab\t": "tab" } )",
      R"({"a.one": "third", "a.two": tru})",  // not JSON: adds nothing
      R"({"a.one": "fourth"} trailing)",       // not JSON either
      R"(["a.one", "fifth"])",                 // JSON, but no object
      "{}",
  };
  CatalogMap merged;
  merge_catalog_fragments(fragments, merged);
  CatalogIndex index({std::begin(fragments), std::end(fragments)});
  for (const auto& [key, value] : merged) {
    const nlohmann::json* found = index.find(key);
    ASSERT_NE(found, nullptr) << key;
    EXPECT_EQ(*found, value) << key;
    // Comparing the pointers, not the values, shows that the second call returns the stored
    // object.
    EXPECT_EQ(index.find(key), found) << key << ": a value is parsed once and kept";
  }
  EXPECT_EQ(merged.size(), 10u);
  // The "third" and "fourth" values sit in fragments that fail to parse as a whole, so the last
  // valid one, "second", stands.
  EXPECT_EQ(merged.at("a.one"), "second");
  EXPECT_EQ(merged.at("a.escaped"), "by its escape");
  // Only whole, decoded top-level keys match: not a prefix, not the key with a trailing space, not
  // the escape as spelled in the file, and not "b", which is nested inside a list.
  for (std::string_view missing : {"a", "a.on", "a.one ", "a\\u002eescaped", "b", ""})
    EXPECT_EQ(index.find(missing), nullptr) << missing;
}

// One error anywhere discards the whole fragment, even when a good pair comes before it, as in the
// text with an extra closing brace.
TEST(CatalogIndex, ShapesThatAreNoObjectAddNothing) {
  for (std::string_view text : {"", "   ", "{", "{\"a\"}", "{\"a\": }", "{\"a\": \"x\",}", "{\"a\": \"x\"",
                                "{\"a\": \"x}", "{\"a\" \"x\"}", "{\"a\": [\"x\"}", "{a: \"x\"}",
                                "{\"a\": \"x\"}}", "{\"a\": \"x\" \"b\": \"y\"}", "{\"a\": \"\\q\"}",
                                "{\"a\\q\": \"x\"}"}) {
    CatalogIndex index({text});
    EXPECT_EQ(index.find("a"), nullptr) << text;
    // Looks for the undecoded spelling as well, since a key with an invalid escape must not be
    // indexed under its raw text.
    EXPECT_EQ(index.find("a\\q"), nullptr) << text;
  }
}

TEST(CatalogLookup, ThreadsShareFirstUseAndLanguageChanges) {
  ScopedCatalogSource scope(sample_catalogs());
  std::vector<std::thread> threads;
  // The workers only count bad results; the one check is made after they have all been joined.
  std::atomic<int> wrong{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        std::string text = tr("app.move_to_trash");
        // The main thread switches between de-AT, en-CA and en-GB meanwhile, so any of these three
        // texts may come back, but never the bare key or a text from elsewhere.
        if (text != "Move to bin" && text != "Move to trash" && text != "In den Papierkorb") ++wrong;
      }
    });
  }
  for (int i = 0; i < 200; ++i) set_language(i % 3 == 0 ? "de-AT" : i % 3 == 1 ? "en-CA" : "en-GB");
  // The threads use the sample source and the local counter, so they must end before either goes
  // out of scope.
  for (std::thread& t : threads) t.join();
  // No LanguageGuard is used here, so the language is put back by hand.
  set_language("en-GB");
  EXPECT_EQ(wrong.load(), 0);
}

TEST(EmbeddedCatalogs, HoldEveryFragmentFileByteForByte) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(QUENDRAL_SOURCE_DIR) / "core/i18n/catalogs";
  std::map<std::string, std::string> on_disk;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".json") continue;
    // Binary mode keeps line endings as they are, which a byte-for-byte comparison needs.
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // generic_string() writes forward slashes on every platform, matching the "language/name" keys
    // built below.
    on_disk[fs::relative(entry.path(), dir).generic_string()] = text.str();
  }
  std::map<std::string, std::string> embedded;
  for (const EmbeddedFragment& f : embedded_catalog_fragments())
    embedded[std::string(f.language) + "/" + std::string(f.name)] = std::string(f.text);
  // Comparing whole maps catches a file that was not embedded, an embedded one no longer on disk,
  // and changed content.
  EXPECT_EQ(embedded, on_disk);
}

// The catalogs built into the program.
TEST(EmbeddedCatalogs, EveryLanguageMergesWithoutDuplicateKeys) {
  std::set<std::string_view> languages;
  for (const EmbeddedFragment& f : embedded_catalog_fragments()) {
    EXPECT_TRUE(language_row(f.language).has_value()) << f.language << "/" << f.name << " names no UI language";
    languages.insert(f.language);
  }
  ASSERT_TRUE(languages.count("en-GB"));
  auto source = embedded_catalog_source();
  for (std::string_view language : languages) {
    std::vector<std::string_view> fragments = source->fragments(language);
    EXPECT_EQ(duplicate_catalog_keys(fragments), std::vector<std::string>{}) << language;
  }
}

// English is the end of every fallback path, so its entries set the shape: a text, or an object of
// texts with at least "one" and "other".
TEST(EmbeddedCatalogs, EnglishEntriesAreTextsOrPluralFormsAndOverlaysOnlyReplace) {
  Catalogs catalogs(embedded_catalog_source());
  const CatalogMap& en = catalogs.catalog(*language_row("en-GB"));
  ASSERT_FALSE(en.empty());
  for (const auto& [key, value] : en) {
    if (value.is_string()) continue;
    ASSERT_TRUE(value.is_object()) << key;
    EXPECT_TRUE(value.contains("one") && value.contains("other")) << key;
    for (const auto& [category, form] : value.items()) EXPECT_TRUE(form.is_string()) << key << "." << category;
  }
  // an overlay or translation never brings a key that English lacks
  for (const Language& l : language_table()) {
    if (l.code == "en-GB") continue;
    for (const auto& [key, value] : catalogs.catalog(*language_row(l.code)))
      EXPECT_TRUE(en.count(key)) << l.code << " has " << key << " which en-GB lacks";
  }
}

// Checks lookup() against the fully parsed catalog. Each key is taken from the language's own
// catalog, so the search must stop there and not return the text of a base language or English.
TEST(EmbeddedCatalogs, LookupFindsEveryEntryOfEachCatalogAsParsedInFull) {
  Catalogs catalogs(embedded_catalog_source());
  for (const Language& l : language_table()) {
    for (const auto& [key, value] : catalogs.catalog(*language_row(l.code))) {
      const nlohmann::json* found = catalogs.lookup(l.code, key);
      ASSERT_NE(found, nullptr) << l.code << " " << key;
      EXPECT_EQ(*found, value) << l.code << " " << key;
    }
  }
}

// No sample source is set here, so the texts come from the built-in catalogs.
TEST(EmbeddedCatalogs, CanadianEnglishSaysTrash) {
  LanguageGuard lang("en-CA");
  EXPECT_EQ(tr("error.trash", {{"what", "a.txt"}}), "Could not move a.txt to the trash");
  EXPECT_EQ(tr("stop.stopped"), "Stopped");
}

}  // namespace
}  // namespace quendral

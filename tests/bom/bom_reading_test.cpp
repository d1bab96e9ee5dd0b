// What F3 asks of a file before the bill view opens: whether it is a bill,
// and the reading of it, with the refusals that keep a hostile or broken
// file from hanging, flooding or expanding anything.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

#include "core/bom/bom_json.h"
#include "core/bom/document_file.h"
#include "core/bom/ingest_bom.h"
#include "core/bom/load_bom.h"
#include "core/bom/xml_reader.h"
#include "core/i18n/render.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"

namespace quendral::bom {
namespace {

using testing::ScratchDir;
using testing::write_file;

// Turns the usual check round: here a bill that loads is the failure. It is recorded, and a
// default error goes back so that the caller's own comparison still runs.
BomError load_error(const std::filesystem::path& path) {
  auto loaded = load_bom(path, kNoGroupingMode, rating_clock_now());
  if (!std::holds_alternative<BomError>(loaded)) {
    ADD_FAILURE() << path << " loaded";
    return {};
  }
  return std::get<BomError>(loaded);
}

TEST(BomReading, RefusalsSayWhyInTheStatusLine) {
  ScratchDir dir;
  struct Row {
    const char* name;
    std::string text;
    const char* shown;
  };
  // With <bom> itself this makes 129 open levels, one more than allowed. None of them is closed,
  // so the depth has to be noticed on the way down, before the missing end tags are.
  const std::string deep_xml = std::string("<bom>") + [] {
    std::string s;
    for (int i = 0; i < 128; ++i) s += "<a>";
    return s;
  }();
  const Row rows[] = {
      {"doctype.cdx.xml", "<!DOCTYPE x><bom/>", "This XML declares a DOCTYPE, which is refused for safety"},
      {"entity.cdx.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE bom [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><bom>&e;</bom>",
       "This XML declares a DOCTYPE, which is refused for safety"},
      {"deep.cdx.xml", deep_xml, "This file isn't valid XML (line 1): nested too deeply"},
      {"deep.cdx.json", std::string(129, '[') + std::string(129, ']'),
       "This file isn't valid JSON (line 1): nested too deeply at line 1 column 129"},
      {"lower.cdx.json", R"({"bomFormat":"cyclonedx"})", "This file is not a CycloneDX BOM"},
      {"huge.cdx.json", "{\"bomFormat\":\"CycloneDX\",\n\"x\": 2e22222}",
       "This file isn't valid JSON (line 2): number overflow parsing '2e22222' at line 2 column 6"},
      {"other-root.cdx.xml", "<sbom/>", "This file is not a CycloneDX BOM"},
      {"two-roots.cdx.xml", "<bom/>\n<bom/>", "This file isn't valid XML (line 2): more than one root element"},
      {"open.cdx.xml", "<bom>\n<components>\n", "This file isn't valid XML (line 3): <components> is never closed"},
  };
  for (const Row& row : rows) {
    write_file(dir.path() / row.name, row.text);
    // Takes the whole way from the file through the error to the rendered sentence, so a change to
    // the wording of a message shows up here too.
    EXPECT_EQ(render(bom_error_message(load_error(dir.path() / row.name))), row.shown) << row.name;
  }
  // 128 levels are allowed.
  std::string deep_json;
  // The object around them is the first level, so 127 arrays make exactly 128. The 129 brackets in
  // the row above are refused at column 129.
  for (int i = 0; i < 127; ++i) deep_json += "[";
  deep_json = R"({"bomFormat":"CycloneDX","x":)" + deep_json + std::string(127, ']') + "}";
  EXPECT_TRUE(std::holds_alternative<BomDocument>(read_bom_json(deep_json, std::nullopt)));
  std::string xml127 = "<bom>";
  // Counted in the same way: <bom> and 127 nested elements make 128 levels, this time closed
  // properly.
  for (int i = 0; i < 127; ++i) xml127 += "<a>";
  for (int i = 0; i < 127; ++i) xml127 += "</a>";
  EXPECT_TRUE(std::holds_alternative<BomDocument>(read_bom_xml(xml127 + "</bom>", std::nullopt)));
}

TEST(BomReading, AFileOverTheLimitIsRefusedFromItsSize) {
  ScratchDir dir;
  const auto path = dir.path() / "big.cdx.json";
  write_file(path, "{}");
  // Growing the file fills it with zero bytes up to one byte over the limit, without building that
  // much text in memory.
  std::filesystem::resize_file(path, kMaxDocumentBytes + 1);
  const BomError error = load_error(path);
  EXPECT_EQ(error.kind, BomError::Kind::TooLarge);
  // The error carries the file's actual size, not the limit.
  EXPECT_EQ(error.size, kMaxDocumentBytes + 1);
  EXPECT_EQ(render(bom_error_message(error)), "This BOM is too large to show as a tree");
  // Not recognised by its contents either; only a bill's name would be.
  const auto plain = dir.path() / "big.json";
  // Under the new name the file no longer counts as a bill by its name alone, so its contents
  // would have to decide.
  std::filesystem::rename(path, plain);
  EXPECT_FALSE(is_bom_file(plain));
}

TEST(BomReading, APipeNamedLikeABillNeverBlocks) {
  ScratchDir dir;
  const auto named = dir.path() / "x.cdx.json";
  const auto sniffed = dir.path() / "x.json";
  // Nothing ever opens these pipes for writing. A plain blocking open for reading would wait for a
  // writer without end, so the calls below return only if they avoid that.
  ASSERT_EQ(::mkfifo(named.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(sniffed.c_str(), 0600), 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(is_bom_file(named));  // by its name alone
  EXPECT_FALSE(is_bom_file(sniffed));
  // The name passes for a bill, but loading a pipe gives an Io error instead of a wait for data.
  EXPECT_EQ(load_error(named).kind, BomError::Kind::Io);
  // Catches a wait that does end, such as a long timeout. An endless one would hang the test
  // before it got here.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(BomReading, BillsAreRecognisedByNameOrByTheirFirstBytes) {
  ScratchDir dir;
  const std::string json_head = R"({"bomFormat": "CycloneDX", "specVersion": "1.6"})";
  const std::string xml_head = R"(<bom xmlns="http://cyclonedx.org/schema/bom/1.5"/>)";
  struct Row {
    const char* name;
    std::string text;
    bool bill;
  };
  // A name like BOM.XML or one ending in .cdx.json is enough in any letter case, whatever the
  // contents. Other names need a .json or .xml ending and the marks of a bill near the start: 8192
  // spaces push them out of reach in late.json. The name xbom.json shows that merely ending in
  // bom.json does not count, and tiny.json that the member name without its value does not either.
  const Row rows[] = {
      {"Example.CDX.JSON", "not json", true},
      {"app.cbom.json", "", true},
      {"BOM.XML", "", true},
      {"mybom.json", json_head, true},
      {"mybom.json.txt", json_head, false},
      {"late.json", std::string(8192, ' ') + json_head, false},
      {"schema.xml", xml_head, true},
      {"schema.txt", xml_head, false},
      {"lower.json", R"({"bomFormat": "cyclonedx"})", false},
      {"xbom.json", "{}", false},
      {"tiny.json", R"("bomFormat")", false},
  };
  for (const Row& row : rows) {
    write_file(dir.path() / row.name, row.text);
    EXPECT_EQ(is_bom_file(dir.path() / row.name), row.bill) << row.name;
  }
}

TEST(BomReading, XmlTextKeepsUnknownEntitiesAsWritten) {
  const std::string text = R"(<bom xmlns="http://cyclonedx.org/schema/bom/1.6" version="7">
  <components><component type="library" bom-ref="a"><name>fish &amp; chips &unknown; &#x41;</name></component></components>
  <metadata><properties><property name="gitUrl">https://example.org/org/tool.git</property></properties></metadata>
</bom>)";
  // Reads the XML into a plain value first, so a failure here is told apart from one in turning
  // that value into a document.
  auto value = read_bom_xml_value(text);
  ASSERT_TRUE(std::holds_alternative<nlohmann::json>(value));
  auto read = read_bom_xml(text, "x.cdx.xml");
  ASSERT_TRUE(std::holds_alternative<BomDocument>(read));
  const BomDocument& doc = std::get<BomDocument>(read);
  // Taken from the end of the namespace. The version="7" on the root element is not the version of
  // the format.
  EXPECT_EQ(doc.spec_version, "1.6");
  ASSERT_EQ(doc.items.size(), 2u);
  EXPECT_EQ(doc.items[0].name, "tool");  // the made-up root, named after the gitUrl
  // The known entity &amp; and the character reference &#x41;, which is hexadecimal for A, are
  // decoded. &unknown; stays as it stands instead of failing the read or vanishing.
  EXPECT_EQ(doc.items[1].name, "fish & chips &unknown; A");
}

TEST(BomReading, MadeUpRootsAreNamedAfterTheFile) {
  const std::map<std::string, std::string> none;
  // Only .JSON comes off here, while app.cdx.xml below loses both of its endings.
  EXPECT_EQ(root_name(none, "Vendor.CBOM.JSON"), "Vendor.CBOM");
  EXPECT_EQ(root_name(none, "app.cdx.xml"), "app");
  // With neither a gitUrl nor a file name, a fixed name remains.
  EXPECT_EQ(root_name(none, std::nullopt), "CBOM");
  // A gitUrl goes before the file name. Slashes at the end are dropped, but .git is then kept;
  // without the slashes, .git is removed as well.
  EXPECT_EQ(root_name({{"gitUrl", "https://h/org/tool.git//"}}, "x.json"), "tool.git");
  EXPECT_EQ(root_name({{"gitUrl", "https://h/org/tool.git"}}, "x.json"), "tool");
}

}  // namespace
}  // namespace quendral::bom

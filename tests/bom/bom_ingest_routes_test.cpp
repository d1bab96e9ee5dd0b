// A JSON bill is ingested straight from its text, and through a value tree
// when the text needs one (a member repeated, a parse error) and for XML
// bills. Both must give the same document, whatever the order of the
// members and however odd their types.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "core/bom/bom_json.h"
#include "core/bom/ingest_bom.h"
#include "core/bom/raw_objects.h"

namespace quendral::bom {
namespace {

using nlohmann::json;

// Reads a bill by the direct text route. A failed read is recorded with ADD_FAILURE, since gtest's
// ASSERT macros cannot be used in a function that returns a value, and the caller then goes on
// with an empty document.
BomDocument read_text(const std::string& text) {
  auto read = read_bom_json(text, "app.cdx.json");
  if (auto* error = std::get_if<BomError>(&read)) {
    ADD_FAILURE() << "not read: " << error->message;
    return {};
  }
  return std::move(std::get<BomDocument>(read));
}

// The other route: the text becomes a value tree first. The file name is the same as in read_text,
// so it cannot make the two documents differ. json::parse throws on malformed text, so a bill
// passed here must be valid JSON.
BomDocument read_tree(const std::string& text) {
  auto read = ingest_bom(json::parse(text), false, "app.cdx.json");
  if (std::holds_alternative<BomError>(read)) {
    ADD_FAILURE() << "not read through the value tree";
    return {};
  }
  return std::move(std::get<BomDocument>(read));
}

// Compares field by field instead of whole documents, so that a failure names the field, the row
// and the item. A member added to BomDocument or BomItem goes unchecked between the two routes
// until it gets a line here.
void expect_same(const BomDocument& a, const BomDocument& b, const std::string& label) {
  EXPECT_EQ(a.spec_version, b.spec_version) << label;
  EXPECT_EQ(a.serial_number, b.serial_number) << label;
  EXPECT_EQ(a.timestamp, b.timestamp) << label;
  EXPECT_EQ(a.properties, b.properties) << label;
  // Fatal, because the loop below indexes b with a's size. It leaves only this helper, so the
  // caller's later rows still run.
  ASSERT_EQ(a.items.size(), b.items.size()) << label;
  for (std::size_t i = 0; i < a.items.size(); ++i) {
    const BomItem& x = a.items[i];
    const BomItem& y = b.items[i];
    const std::string at = label + ", item " + std::to_string(i);
    EXPECT_EQ(x.kind, y.kind) << at;
    EXPECT_EQ(x.name, y.name) << at;
    EXPECT_EQ(x.bom_ref, y.bom_ref) << at;
    EXPECT_EQ(x.declared_bom_ref, y.declared_bom_ref) << at;
    EXPECT_EQ(x.version, y.version) << at;
    EXPECT_EQ(x.purl, y.purl) << at;
    EXPECT_EQ(x.component_type, y.component_type) << at;
    EXPECT_EQ(x.crypto, y.crypto) << at;
    EXPECT_EQ(x.occurrences, y.occurrences) << at;
    // The raw objects are compared as JSON values, and nlohmann::json objects are equal whatever
    // order their members were written in.
    EXPECT_EQ(raw_value(x.raw), raw_value(y.raw)) << at;
  }
  EXPECT_EQ(a.relations, b.relations) << label;
  EXPECT_EQ(a.issues, b.issues) << label;
}

// Members in the order a hand-written or generated bill may have them:
// nested components before the parent's own name, references before what
// they name, dependencies and metadata last.
const std::string kShuffled = R"({
  "components": [
    {"components": [
        {"name": "inner", "type": "cryptographic-asset", "bom-ref": "inner",
         "cryptoProperties": {"algorithmProperties": {"curve": "secg/secp256r1", "cryptoFunctions": ["sign", 7, ""]},
                              "assetType": "algorithm", "oid": "1.2.840.10045.2.1"}}],
     "type": "", "name": "lib", "bom-ref": "lib", "version": "1.0", "purl": "pkg:x/lib"},
    {"type": "cryptographic-asset", "name": "cert",
     "cryptoProperties": {"assetType": "certificate",
       "certificateProperties": {"signatureAlgorithmRef": "inner", "subjectPublicKeyRef": {"b": [1, 2], "a": null},
                                 "notValidAfter": "2020-01-01", "subjectName": ""}}},
    {"type": "cryptographic-asset", "name": "tls", "bom-ref": "tls",
     "cryptoProperties": {"assetType": "protocol",
       "protocolProperties": {"cipherSuites": [{"name": "TLS_AES", "algorithms": ["inner", 3.5, "nowhere"]}, "odd", [1], {}],
                              "cryptoRefArray": [null, true, "lib"], "version": "1.3"}}},
    {"type": "cryptographic-asset", "name": "key", "bom-ref": "key",
     "cryptoProperties": {"relatedCryptoMaterialProperties": {"securedBy": {"algorithmRef": "inner"}, "algorithmRef": -1,
                                                             "size": 2048, "type": "private-key"},
                          "assetType": 5}},
    {"type": "cryptographic-asset", "bom-ref": "inner",
     "evidence": {"occurrences": [{"line": 3, "location": "src/a.c", "offset": 9}, {"line": 4}, "x",
                                  {"location": "", "additionalContext": "c"}, {"location": "src/b.c", "additionalContext": "ctx"}]},
     "cryptoProperties": {"assetType": "algorithm", "algorithmProperties": {"ellipticCurve": "", "curve": "P-256",
                                                                           "classicalSecurityLevel": 128,
                                                                           "nistQuantumSecurityLevel": 2.0}}},
    {"type": "library", "components": {"not": "an array"}, "evidence": ["not", "an", "object"]},
    17
  ],
  "dependencies": [
    {"dependsOn": ["tls", "gone", 4], "ref": "lib", "provides": ["key"]},
    {"ref": 12}, {"dependsOn": ["lib"]}, {"ref": "nobody"}, "x"
  ],
  "serialNumber": "urn:uuid:1",
  "specVersion": "1.5",
  "metadata": {"timestamp": "2026-01-01T00:00:00Z",
               "component": {"name": "app", "bom-ref": "app", "type": "application",
                             "components": [{"name": "not read"}], "cryptoProperties": {"assetType": "algorithm"},
                             "evidence": {"occurrences": [{"location": "main.c"}]}},
               "properties": [{"name": "gitUrl", "value": "https://h/o/first.git"}, {"name": "gitUrl", "value": ""}, 3]},
  "bomFormat": "CycloneDX"
})";

// Each row goes through both routes. The rows hold what could set them apart: shuffled members, a
// missing metadata component, a repeated member, details that do not fit the asset type, and a
// format of the wrong type.
TEST(BomIngestRoutes, TextAndValueTreeGiveTheSameDocument) {
  struct Row {
    const char* label;
    std::string text;
  };
  const Row rows[] = {
      {"members in any order", kShuffled},
      {"no metadata component: a made-up root named after the gitUrl",
       R"({"bomFormat":"CycloneDX","specVersion":"1.6","metadata":{"properties":[{"name":"gitUrl","value":"https://h/o/tool.git"}]},
           "components":[{"type":"cryptographic-asset","name":"MD5","cryptoProperties":{"assetType":"algorithm"}}]})"},
      // The parser keeps the last of a repeated member.
      {"a repeated member",
       R"({"bomFormat":"CycloneDX","components":[{"name":"first","name":"second","bom-ref":"a"}],
           "components":[{"name":"third","bom-ref":"b","components":[{"name":"fourth"}]}]})"},
      {"details of two kinds in one item",
       R"({"bomFormat":"CycloneDX","components":[{"type":"cryptographic-asset","bom-ref":"k",
           "cryptoProperties":{"assetType":"protocol","algorithmProperties":{"mode":"gcm"},
                               "protocolProperties":{"version":"1.2","cipherSuites":[{"algorithms":["k"]}]}}}]})"},
      {"a bill format that is not text", R"({"bomFormat":["CycloneDX"],"components":[]})"},
  };
  for (const Row& row : rows) {
    auto text_read = read_bom_json(row.text, "app.cdx.json");
    auto tree_read = ingest_bom(json::parse(row.text), false, "app.cdx.json");
    // The variant's index tells a document from an error, so this demands that both routes read
    // the bill or both refuse it.
    ASSERT_EQ(text_read.index(), tree_read.index()) << row.label;
    // When both refuse, there is no document to compare, and the helpers below would report the
    // refusal as a failure. What the two errors say is not compared.
    if (std::holds_alternative<BomError>(text_read)) continue;
    expect_same(read_text(row.text), read_tree(row.text), row.label);
  }
}

// The test above shows only that the routes agree, and they could agree on a wrong result. This
// one pins what the shuffled bill must come out as.
TEST(BomIngestRoutes, ShuffledBillReadsAsWritten) {
  const BomDocument doc = read_text(kShuffled);
  // The eight are app, lib, inner, cert, tls, key, the nameless asset that repeats the bom-ref
  // "inner", and the nameless library. The bare 17 makes no item, and neither does the component
  // nested inside the metadata component.
  ASSERT_EQ(doc.items.size(), 8u);
  // Depth-first: the library, then what it contains, then its siblings.
  EXPECT_EQ(doc.items[0].name, "app");
  EXPECT_EQ(doc.items[1].name, "lib");
  // The bill gives lib an empty type, which reads as "library".
  EXPECT_EQ(doc.items[1].component_type, "library");
  EXPECT_EQ(doc.items[2].name, "inner");
  const auto& inner = std::get<AlgorithmDetails>(doc.items[2].crypto);
  // Written as "secg/secp256r1": the part up to the slash is dropped.
  EXPECT_EQ(inner.curve, "secp256r1");
  EXPECT_EQ(inner.oid, "1.2.840.10045.2.1");
  // Of "sign", 7 and "", the number is dropped but the empty text is kept.
  EXPECT_EQ(inner.crypto_functions, (std::vector<std::string>{"sign", ""}));
  EXPECT_EQ(doc.items[4].kind, ItemKind::Protocol);
  // Each entry of cipherSuites counts as a suite, even the text "odd", the array [1] and the empty
  // object. Dropping the odd ones would give 1 here.
  EXPECT_EQ(std::get<ProtocolDetails>(doc.items[4].crypto).cipher_suites.size(), 4u);
  EXPECT_EQ(doc.items[5].kind, ItemKind::Material);  // an asset type that is no text
  const auto& occurrences = doc.items[6].occurrences;
  // Five entries are written and two are kept. The one with only a line, the bare "x" and the one
  // with an empty location name no place, so they are left out.
  ASSERT_EQ(occurrences.size(), 2u);
  EXPECT_EQ(occurrences[0].offset, 9u);
  EXPECT_EQ(occurrences[1].additional_context, "ctx");
  EXPECT_FALSE(std::get<AlgorithmDetails>(doc.items[6].crypto).nist_quantum_security_level);  // 2.0 is no count
  // The metadata component keeps its evidence, the one place main.c.
  EXPECT_EQ(doc.items[0].occurrences.size(), 1u);
  // The metadata component has cryptoProperties in the bill, yet the root item carries no crypto
  // details.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(doc.items[0].crypto));

  // References that are no text are named by their JSON text.
  std::vector<std::string> targets;
  // Issues of other kinds are passed over before the argument is dereferenced, so only dangling
  // references need to have a "target".
  for (const BomIssue& issue : doc.issues)
    if (issue.text.key == "bom.issue.dangling_ref") targets.push_back(*issue.text.arg("target"));
  // The order is that of the items, then the dependencies: the first from cert, "3.5" to "true"
  // from tls, "-1" from key, "gone" and "4" from the dependencies of lib. The object is written
  // with b before a but named with sorted keys, so its text does not hang on the order in the
  // bill. References to "inner", "lib", "tls" and "key" resolve and are missing from the list.
  EXPECT_EQ(targets, (std::vector<std::string>{R"({"a":null,"b":[1,2]})", "3.5", "nowhere", "null", "true", "-1", "gone",
                                               "4"}));
}

// The raw object is the component as the bill has it, less its nested components, which are items
// of their own.
TEST(BomIngestRoutes, ItemsKeepTheirObjectsAsWritten) {
  const BomDocument doc = read_text(kShuffled);
  const json lib = raw_value(doc.items[1].raw);
  // The empty type stays empty here, although the item's component_type reads "library": defaults
  // go into the item's fields and not into its raw object.
  EXPECT_EQ(lib, json::parse(R"({"type":"","name":"lib","bom-ref":"lib","version":"1.0","purl":"pkg:x/lib"})"));
  EXPECT_EQ(raw_value(doc.items[0].raw)["type"], "application");
  EXPECT_FALSE(raw_value(doc.items[0].raw).contains("components"));
  // A "components" member that is no array is no list of items, and is left out all the same.
  EXPECT_EQ(raw_value(doc.items[7].raw), json::parse(R"({"type":"library","evidence":["not","an","object"]})"));
  // Without a metadata component the root is made up and takes index 0, which moves the bill's own
  // component to index 1.
  const BomDocument made_up = read_text(R"({"bomFormat":"CycloneDX","components":[{"name":"a"}]})");
  // No object in the bill stands behind a made-up root, so its raw value is null and not an empty
  // object.
  EXPECT_TRUE(raw_value(made_up.items[0].raw).is_null());
  EXPECT_EQ(raw_value(made_up.items[1].raw), json::parse(R"({"name":"a"})"));
}

}  // namespace
}  // namespace quendral::bom

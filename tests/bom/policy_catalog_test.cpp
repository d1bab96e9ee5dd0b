// The built-in policy catalog and the matching of asset names to it.

#include <gtest/gtest.h>

#include <thread>

#include "core/bom/identify_asset.h"
#include "core/bom/policy_catalog.h"

namespace quendral::bom {
namespace {

// Lookups take three kinds of key with different strictness. Aliases are folded before matching,
// while OIDs and algorithm ids must match exactly. The counts and names here pin the shipped
// catalog, so adding an algorithm means changing the 19.
TEST(PolicyCatalog, TheShippedCatalogReadsAndAnswers) {
  const CatalogIndex& index = catalog_index();
  EXPECT_EQ(index.catalog.algorithms.size(), 19u);
  EXPECT_EQ(index.catalog.default_profile, "nist");
  EXPECT_FALSE(index.catalog.last_reviewed.has_value());
  EXPECT_EQ(algorithm_for_alias("SHA-256"), "sha2");
  EXPECT_EQ(algorithm_for_alias("sha_256"), "sha2");
  EXPECT_EQ(algorithm_for_alias("SHA"), "sha1");
  EXPECT_EQ(algorithm_for_alias("RSASSA-PKCS1"), "rsa");
  EXPECT_EQ(algorithm_for_alias("SPHINCS+"), "slh-dsa");
  const auto sha256 = algorithm_for_oid("2.16.840.1.101.3.4.2.1");
  ASSERT_TRUE(sha256);
  EXPECT_EQ(sha256->id, "sha2");
  EXPECT_EQ(sha256->param_set, "256");
  // The leading space makes the lookup miss, because OID text is not trimmed.
  EXPECT_FALSE(algorithm_for_oid(" 2.16.840.1.101.3.4.2.1"));
  // Ids are compared with their case, so only "sha1" finds the entry. A miss is a null pointer,
  // which is why the lines below dereference only ids known to exist.
  EXPECT_EQ(algorithm_by_id("SHA1"), nullptr);
  // Comparing addresses shows that the "*" rules answer for this profile and that the result
  // refers to the list held in the index, not to a copy.
  EXPECT_EQ(&rules_for_profile(*algorithm_by_id("3des"), "cnsa2"), &algorithm_by_id("3des")->rules.at("*"));
  // With no rules to offer for a profile, the answer is an empty list and not a failure.
  EXPECT_TRUE(rules_for_profile(*algorithm_by_id("sha1"), "other").empty());
  EXPECT_EQ(profile_display_name("cnsa2"), "NSA CNSA 2.0");
  EXPECT_EQ(profile_display_name("mine"), "mine");
  // Folding lowers the letters and drops hyphens, underscores and the caret, which is how
  // "SHA-256" and "sha_256" above meet at one key.
  EXPECT_EQ(alias_key("RSASSA-PKCS1-v1_5"), "rsassapkcs1v15");
  EXPECT_EQ(alias_key("XMSS^MT"), "xmssmt");
}

TEST(PolicyCatalog, CallersAtOnceShareOneIndex) {
  const CatalogIndex* seen[4] = {};
  std::vector<std::thread> threads;
  // Each thread writes only its own slot, and the slots are read after every join, so the test
  // needs no lock of its own.
  for (auto& slot : seen) threads.emplace_back([&slot] { slot = &catalog_index(); });
  for (auto& t : threads) t.join();
  for (const CatalogIndex* s : seen) EXPECT_EQ(s, seen[0]);
}

TEST(PolicyCatalog, ReadingIsStrict) {
  // Both arguments are pasted in as raw JSON: `rule_when` becomes the value of "when", and `extra`
  // lands among the algorithm's fields, so it must end with a comma.
  auto catalog = [](const std::string& rule_when, const std::string& extra = "") {
    return R"({"catalogVersion":"1","defaultProfile":"p","profiles":{"p":{"id":"p","name":"P","sources":{},"milestones":[]}},
      "algorithms":[{"id":"x","name":"X","family":"hash","aliases":["X"],"oids":{},"quantumVulnerable":false,)" +
           extra + R"("rules":{"*":[{"when":)" + rule_when +
           R"(,"timeline":[{"from":-5,"status":"broken"}],"source":{"text":"t"}}]},"remediation":[]}]})";
  };
  EXPECT_TRUE(parse_policy_catalog(catalog("null")));
  // An unknown field is passed over, so strictness covers the known fields and their types.
  EXPECT_TRUE(parse_policy_catalog(catalog(R"({"keyBits":{"lt":2048},"ignored":1})")));
  // 2048.0 and 2e3 are whole in value but not written as integers, and both are refused.
  EXPECT_FALSE(parse_policy_catalog(catalog(R"({"keyBits":{"lt":2048.0}})")));
  EXPECT_FALSE(parse_policy_catalog(catalog(R"({"keyBits":{"lt":2e3}})")));
  EXPECT_FALSE(parse_policy_catalog(catalog(R"({"keyBits":{"lt":-1}})")));
  // A field named twice in an object with fixed fields is an error, here within "keyBits" and
  // below for the algorithm's "id". Maps keyed by data behave differently, as the end of this test
  // shows.
  EXPECT_FALSE(parse_policy_catalog(catalog(R"({"keyBits":{"lt":1,"lt":2}})")));
  EXPECT_FALSE(parse_policy_catalog(catalog("null", R"("id":"y",)")));
  EXPECT_FALSE(parse_policy_catalog(catalog("null") + " x"));
  std::string broken = catalog("null");
  // The 8 is the length of "broken" with its quotes. Status words are matched with their case.
  broken.replace(broken.find("\"broken\""), 8, "\"Broken\"");
  EXPECT_FALSE(parse_policy_catalog(broken));
  // A map may name a key twice: the later value wins.
  std::string twice = catalog("null");
  // The 9 is the length of the text being replaced, "oids":{} with its quotes.
  twice.replace(twice.find(R"("oids":{})"), 9, R"("oids":{"1.2":{"paramSet":"a"},"1.2":{"paramSet":"b"}})");
  auto read = parse_policy_catalog(twice);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->algorithms[0].oids.at("1.2").param_set, "b");
}

// The result points into the caller's `identity`, so callers keep that in a named variable;
// passing a temporary would leave the reference dangling. On a mismatch the test is marked failed
// but runs on with an empty value.
const Identified& identified(const AssetIdentity& identity) {
  static const Identified none;
  if (const auto* i = std::get_if<Identified>(&identity)) return *i;
  ADD_FAILURE() << "not identified";
  return none;
}

TEST(AssetIdentification, NamesOidsAndFamiliesVote) {
  // An empty optional means the field must be unset. The two bit counts, like `param_set`, are
  // checked on the first algorithm only, while `ids` is compared whole and in order.
  struct Row {
    const char* name;
    std::vector<std::string> ids;
    std::optional<std::uint64_t> key_bits;
    std::optional<std::uint64_t> security_bits;
    std::optional<std::string> param_set;  // of the first id
  };
  // Near twins show the limits: "RSA-2048" yields 2048 key bits, but "RSA2048" yields the
  // algorithm without a size.
  const Row rows[] = {
      {"SHA-512/256", {"sha2"}, {}, {}, "256"},
      {"HMAC-SHA1", {"hmac"}, {}, {}, "160"},
      {"ML-KEM level 768", {"ml-kem"}, {}, {}, "768"},
      {"Kyber768", {"ml-kem"}, {}, {}, "768"},
      {"AES-256-GCM", {"aes"}, 256u, {}, {}},
      {"AES/GCM/NoPadding", {"aes"}, {}, {}, {}},
      {"RSA-2048", {"rsa"}, 2048u, {}, {}},
      {"RSA2048", {"rsa"}, {}, {}, {}},
      {"ECDSA P256", {"ecc"}, {}, 128u, {}},
      {"ecdsa-with-SHA384", {"ecc", "sha2"}, {}, 192u, {}},
      {"sha256WithRSAEncryption", {"sha2", "rsa"}, {}, {}, "256"},
  };
  for (const Row& row : rows) {
    AlgorithmDetails details;
    // The name gives a hash but no curve, so the details supply it; P-384 stands for the 192
    // security bits in the row.
    if (std::string_view(row.name) == "ecdsa-with-SHA384") details.curve = "secp384r1";
    const AssetIdentity identity = identify_asset(row.name, details);
    const Identified& got = identified(identity);
    std::vector<std::string> ids;
    for (const auto& a : got.algorithms) ids.push_back(a.id);
    EXPECT_EQ(ids, row.ids) << row.name;
    // Guards the indexing below when identification failed and `identified` returned its empty
    // value.
    if (got.algorithms.empty()) continue;
    EXPECT_EQ(got.algorithms[0].key_bits, row.key_bits) << row.name;
    EXPECT_EQ(got.algorithms[0].security_bits, row.security_bits) << row.name;
    EXPECT_EQ(got.algorithms[0].param_set, row.param_set) << row.name;
  }
}

TEST(AssetIdentification, SomeThingsAreNeverRatedOrNotKnown) {
  // Several of these contain a name that would be rated alone, such as SHA256 in "HKDF-SHA256";
  // the unrated construction wins.
  for (const char* name : {"NoPadding", "OAEP", "MGF1", "HMAC_DRBG", "SHA1PRNG", "TLS-PRF", "PBKDF2WithHmacSHA256", "HKDF-SHA256"})
    EXPECT_TRUE(std::holds_alternative<NotRated>(identify_asset(name, {}))) << name;
  AlgorithmDetails drbg;
  // The primitive overrules the name "AES", and the result carries the word that decided it. Upper
  // case "DRBG" does not match, so the name counts again.
  drbg.primitive = "drbg";
  EXPECT_EQ(identify_asset("AES", drbg), AssetIdentity(NotRated{"drbg"}));
  drbg.primitive = "DRBG";
  EXPECT_TRUE(std::holds_alternative<Identified>(identify_asset("AES", drbg)));
  EXPECT_EQ(identify_asset("", {}), AssetIdentity(Unidentified{}));

  // An OID and a family that disagree, with no name to settle it.
  AlgorithmDetails split;
  // This OID is rsaEncryption, against an ECDSA family. Both signals are kept in the result so
  // that the conflict can be shown.
  split.oid = "1.2.840.113549.1.1.1";
  split.algorithm_family = "ECDSA";
  const AssetIdentity split_identity = identify_asset("", split);
  const auto* unidentified = std::get_if<Unidentified>(&split_identity);
  ASSERT_NE(unidentified, nullptr);
  EXPECT_EQ(unidentified->signals.size(), 2u);

  // The built-in table of OIDs: sha2 + rsa from a signature OID, AES sizes.
  AlgorithmDetails signature;
  // sha256WithRSAEncryption names a hash and a key type but no modulus length, so the rsa entry
  // has no key size.
  signature.oid = "1.2.840.113549.1.1.11";
  const AssetIdentity signature_identity = identify_asset("", signature);
  const Identified& by_oid = identified(signature_identity);
  ASSERT_EQ(by_oid.algorithms.size(), 2u);
  EXPECT_EQ(by_oid.algorithms[0].param_set, "256");
  EXPECT_FALSE(by_oid.algorithms[1].key_bits);
  AlgorithmDetails aes;
  // This OID is AES-256 in GCM mode, so the key size comes from the OID alone.
  aes.oid = "2.16.840.1.101.3.4.1.46";
  const AssetIdentity aes_identity = identify_asset("", aes);
  EXPECT_EQ(identified(aes_identity).algorithms.at(0).key_bits, 256u);
  EXPECT_EQ(well_known_oids().size(), 47u);
}

}  // namespace
}  // namespace quendral::bom

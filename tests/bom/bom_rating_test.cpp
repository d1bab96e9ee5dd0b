// A bill loaded from its file and rated in the years the catalog's
// timelines turn: each asset's status and what its rating rests on.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/bom/assess_bom.h"
#include "core/bom/bom_json.h"
#include "core/bom/load_bom.h"

namespace quendral::bom {
namespace {

// QUENDRAL_TESTDATA_DIR is a macro the build has to define as a string.
const std::filesystem::path kData = std::filesystem::path(QUENDRAL_TESTDATA_DIR) / "bom";

// Seconds since 1970 for 01:00 UTC on the first of January. For 2026 that is 20454 days * 86400 +
// 3600 = 1767229200. The extra hour keeps the time off the very edge of the year, and a caller
// that needs midnight takes it away again.
std::int64_t start_of_year(int year) {
  using namespace std::chrono;
  return sys_days{std::chrono::year{year} / January / 1}.time_since_epoch().count() * 86400 + 3600;
}

// Loads a bill as if the clock stood at the start of the given year, so the expected statuses do
// not change with the day the tests run. A failed load is recorded and gives an empty bill.
AssessedBom load(const std::string& name, int year = 2026) {
  auto loaded = load_bom(kData / name, kNoGroupingMode, start_of_year(year));
  if (auto* error = std::get_if<BomError>(&loaded)) {
    ADD_FAILURE() << "cannot load " << name << ": " << error->message;
    return {};
  }
  return std::move(std::get<AssessedBom>(loaded));
}

// Gives the index of the first item with this name. The same index reaches into ratings, statuses
// and responsible, which run parallel to the items. A name that is not found is recorded as a
// failure and yields 0, which is also a real index, so only the recorded failure tells the two
// apart.
std::uint32_t item_named(const AssessedBom& bom, std::string_view name) {
  for (std::uint32_t i = 0; i < bom.document.items.size(); ++i)
    if (bom.document.items[i].name == name) return i;
  ADD_FAILURE() << "no item " << name;
  return 0;
}

// An item without a rating counts as NotRated, so a row that expects NotRated does not tell a
// missing rating from one with that status.
PolicyStatus status_of(const AssessedBom& bom, std::string_view name) {
  const auto& rating = bom.ratings[item_named(bom, name)];
  return rating ? rating->status : PolicyStatus::NotRated;
}

using S = PolicyStatus;

struct YearRow {
  const char* item;
  PolicyStatus in2026, in2031, in2036;
};

// MD5 and ML-KEM-768 stay the same in all three years, while rsa-2048-key steps from Acceptable
// through Deprecated to Disallowed. The names must match those in the ratings bill.
constexpr YearRow kYears[] = {
    {"MD5", S::Broken, S::Broken, S::Broken},
    {"SHA-1", S::Deprecated, S::Disallowed, S::Disallowed},
    {"rsa-2048-key", S::Acceptable, S::Deprecated, S::Disallowed},
    {"sha256WithRSAEncryption", S::Unknown, S::Unknown, S::Unknown},
    {"ML-KEM-768", S::Safe, S::Safe, S::Safe},
    {"ECDSA", S::Acceptable, S::Deprecated, S::Disallowed},
    {"SHA1PRNG", S::NotRated, S::NotRated, S::NotRated},
    {"old-cert", S::Disallowed, S::Disallowed, S::Disallowed},
    {"TLS", S::Unknown, S::Unknown, S::Unknown},
};

TEST(BomRating, StatusesFollowTheCatalogYearByYear) {
  for (int year : {2026, 2031, 2036}) {
    const AssessedBom bom = load("ratings.cdx.json", year);
    // The year in the settings is worked out from the time that load passes in, and nothing else
    // hands it over.
    EXPECT_EQ(bom.settings.year, static_cast<std::uint32_t>(year));
    EXPECT_EQ(bom.settings.profile, "nist");
    for (const YearRow& row : kYears) {
      // A year other than 2026 and 2031 falls through to the 2036 column, so a further year in the
      // loop needs its own column and its own case here.
      const PolicyStatus expected = year == 2026 ? row.in2026 : year == 2031 ? row.in2031 : row.in2036;
      EXPECT_EQ(status_of(bom, row.item), expected) << row.item << " in " << year;
    }
  }
}

TEST(BomRating, ReasonsSayWhatARatingRestsOn) {
  const AssessedBom bom = load("ratings.cdx.json");

  // A signature algorithm without a key size cannot be rated by guesswork.
  const auto& signature = *bom.ratings[item_named(bom, "sha256WithRSAEncryption")];
  // One signature name gives two verdicts, the hash at index 0 and rsa at index 1. The size is
  // asserted first because both are indexed below.
  ASSERT_EQ(signature.reasons.size(), 2u);
  const auto& rsa = std::get<RuleVerdict>(signature.reasons[1]);
  EXPECT_EQ(rsa.algorithm.id, "rsa");
  EXPECT_EQ(rsa.outcome.missing, std::vector{ConditionInput::KeyBits});
  const auto& sha = std::get<RuleVerdict>(signature.reasons[0]);
  EXPECT_EQ(sha.algorithm.param_set, "256");
  // The hash alone is Acceptable, yet the whole signature is Unknown in the table above: the rsa
  // verdict that lacks its key size decides.
  EXPECT_EQ(sha.outcome.status, PolicyStatus::Acceptable);

  // Here at() and std::get throw when a reason is absent or of another kind, which fails the test
  // instead of reading a wrong value.
  const auto& md5 = std::get<RuleVerdict>(bom.ratings[item_named(bom, "MD5")]->reasons.at(0));
  EXPECT_EQ(md5.outcome.source->text, "Practical collisions since 2004");

  // The key is rated by the rsa rules with its own size.
  const auto& key = std::get<RuleVerdict>(bom.ratings[item_named(bom, "rsa-2048-key")]->reasons.at(0));
  EXPECT_EQ(key.algorithm.key_bits, 2048u);

  const auto& expiry = std::get<ExpiryReason>(bom.ratings[item_named(bom, "old-cert")]->reasons.at(0));
  // Days are counted from the time of rating to the expiry date, so a certificate that has already
  // run out has a negative count.
  EXPECT_LT(expiry.days, 0);
  EXPECT_EQ(std::get<MissingReason>(bom.ratings[item_named(bom, "TLS")]->reasons.at(0)).fact, MissingFact::NoCipherSuites);
  EXPECT_EQ(std::get<MissingReason>(bom.ratings[item_named(bom, "orphan")]->reasons.at(0)).fact,
            MissingFact::UnknownAlgorithm);

  // The worst asset under the library is the broken MD5.
  const std::uint32_t library = item_named(bom, "libcrypt");
  EXPECT_EQ(bom.statuses[library], PolicyStatus::Broken);
  // Holds the index of the item that gave the library its status, not a name or a bom-ref.
  EXPECT_EQ(bom.responsible[library], item_named(bom, "MD5"));
}

// Items are compared by position, so both forms must list them in the same order. The raw objects,
// versions and purls are not compared here.
TEST(BomRating, JsonAndXmlFormsOfOneBillReadAlike) {
  const AssessedBom json = load("ratings.cdx.json");
  const AssessedBom xml = load("ratings.cdx.xml");
  EXPECT_FALSE(json.document.from_xml);
  EXPECT_TRUE(xml.document.from_xml);
  ASSERT_EQ(json.document.items.size(), xml.document.items.size());
  for (std::size_t i = 0; i < json.document.items.size(); ++i) {
    const BomItem& a = json.document.items[i];
    const BomItem& b = xml.document.items[i];
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.bom_ref, b.bom_ref);
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.crypto, b.crypto) << a.name;
    EXPECT_EQ(a.occurrences, b.occurrences) << a.name;
  }
  EXPECT_EQ(json.document.relations, xml.document.relations);
  // The document's issues come from reading the bill and the outer ones from rating it, so both
  // lists have to agree.
  EXPECT_EQ(json.document.issues, xml.document.issues);
  EXPECT_EQ(json.issues, xml.issues);
  EXPECT_EQ(json.statuses, xml.statuses);
}

TEST(BomRating, ReadingProblemsBecomeIssuesInOrder) {
  const AssessedBom bom = load("ratings.cdx.json");
  std::vector<std::string> keys;
  for (const BomIssue& issue : bom.document.issues) keys.push_back(issue.text.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"bom.issue.no_bom_ref", "bom.issue.not_a_component",
                                            "bom.issue.dangling_ref"}));
  EXPECT_EQ(*bom.document.issues[2].text.arg("target"), "missing");
  ASSERT_EQ(bom.issues.size(), 1u);
  EXPECT_EQ(bom.issues[0].text.key, "bom.issue.unknown_algorithm");
}

TEST(BomRating, TimestampsOutOfRangeAreRefused) {
  // Takes off the hour that start_of_year adds, which leaves midnight UTC.
  const std::int64_t new_year_2030 = start_of_year(2030) - 3600;
  struct Row {
    const char* text;
    std::optional<std::int64_t> seconds;
  };
  // An offset is subtracted to reach UTC: 12:00+02:00 is 10:00, and 12:00-01:30 is 13:30.
  // Fractions of a second are dropped. A day up to 31 is accepted in a shorter month and runs on,
  // so 2030-02-31 is the third of March. Second 60 is accepted and gives the next midnight, while
  // hour 24, minute 60 and second 61 are refused.
  const Row rows[] = {
      {"2030-01-01", new_year_2030},
      {" 2030-01-01T12:00:00.123+02:00 ", new_year_2030 + 10 * 3600},
      {"2030-01-01t12:00-01:30", new_year_2030 + 13 * 3600 + 1800},
      {"2030-02-31", new_year_2030 + (31 + 30) * 86400},
      {"2030-01-01T23:59:60Z", new_year_2030 + 86400},
      {"2030-13-01", std::nullopt},
      {"2030-01-01T12:00:00+0200", std::nullopt},
      {"2030-01-01T99:99Z", std::nullopt},
      {"2030-01-01T24:00Z", std::nullopt},
      {"2030-01-01T12:60Z", std::nullopt},
      {"2030-01-01T12:00:61Z", std::nullopt},
      {"2030-01-01T12:00+24:00", std::nullopt},
      {"2030-01-01T12:00+01:60", std::nullopt},
      {"2030-1-01", std::nullopt},
  };
  for (const Row& row : rows) EXPECT_EQ(parse_timestamp(row.text), row.seconds) << row.text;
}

TEST(BomRating, ReferenceCyclesAndLongChainsEnd) {
  // Certificates that sign each other, and a chain longer than the depth
  // the references are followed to.
  std::string components;
  // The reference serves as both name and bom-ref, so status_of can find a certificate by it. The
  // comma goes before each entry except the first.
  auto cert = [&](const std::string& ref, const std::string& signer) {
    if (!components.empty()) components += ",";
    components += R"({"type":"cryptographic-asset","name":")" + ref + R"(","bom-ref":")" + ref +
                  R"(","cryptoProperties":{"assetType":"certificate","certificateProperties":{"signatureAlgorithmRef":")" +
                  signer + R"("}}})";
  };
  cert("a", "b");
  cert("b", "a");
  // Makes c0 to c69, each signed by the next. The last one points at c70, the MD5 asset added
  // below.
  for (int i = 0; i < 70; ++i) cert("c" + std::to_string(i), "c" + std::to_string(i + 1));
  components += R"(,{"type":"cryptographic-asset","name":"MD5","bom-ref":"c70","cryptoProperties":{"assetType":"algorithm"}})";
  const std::string text = R"({"bomFormat":"CycloneDX","specVersion":"1.6","components":[)" + components + "]}";
  auto read = read_bom_json(text, std::nullopt);
  ASSERT_TRUE(std::holds_alternative<BomDocument>(read));
  const AssessedBom bom = assess_bom(std::move(std::get<BomDocument>(read)), kNoGroupingMode, start_of_year(2026));
  // Neither certificate of the pair leads to an algorithm, so the walk has to stop and leave the
  // status open.
  EXPECT_EQ(status_of(bom, "a"), PolicyStatus::Unknown);
  EXPECT_EQ(status_of(bom, "c69"), PolicyStatus::Broken);
  // c0 is seventy references away from MD5 and must still come out Broken, as c69 does one step
  // away.
  EXPECT_EQ(status_of(bom, "c0"), PolicyStatus::Broken);
}

}  // namespace
}  // namespace quendral::bom

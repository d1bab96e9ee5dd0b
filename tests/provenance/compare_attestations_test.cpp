// Two builds compared: statements paired by their outputs, and the changes
// of outputs, parameters and inputs between the earlier and this one.

#include <gtest/gtest.h>

#include "core/provenance/compare_attestations.h"
#include "core/provenance/read_attestations.h"

namespace quendral::provenance {
namespace {

// Builds one SLSA provenance statement as a single line of JSON with one output and one git input.
// read() parses such lines, and pair_statements() takes the results with the newer build first.
// The output's digest is the same whatever its name, so two statements differ only by the
// arguments given here. args is pasted in without quotes and has to be JSON itself, such as [] or
// ["a","b"].
std::string slsa(const std::string& output, const std::string& commit, const std::string& args) {
  return R"({"_type":"https://in-toto.io/Statement/v1","subject":[{"name":")" + output +
         R"(","digest":{"sha256":"aa"}}],"predicateType":"https://slsa.dev/provenance/v1","predicate":{)"
         R"("buildDefinition":{"buildType":"t","externalParameters":{"args":)" + args + R"(},"resolvedDependencies":[)"
         R"({"uri":"git+https://example.org/o/r@refs/heads/main","digest":{"gitCommit":")" + commit + R"("}}]},)"
         R"("runDetails":{"builder":{"id":"b"}}}})";
}

// A statement of another type with an empty predicate, so only its type and output can decide what
// it pairs with.
std::string summary(const std::string& output) {
  return R"({"_type":"https://in-toto.io/Statement/v1","subject":[{"name":")" + output +
         R"(","digest":{"sha256":"aa"}}],"predicateType":"https://slsa.dev/verification_summary/v1","predicate":{}})";
}

// std::get throws when the text gave anything but an attestation, so a broken fixture ends the
// test here.
Attestation read(const std::string& text) { return std::get<Attestation>(read_attestation_text(text)); }

TEST(CompareAttestations, StatementsPairByTypeAndASharedOutput) {
  // Each line is a statement, counted from 0: x is 0, y is 1 and lib is 2.
  const Attestation earlier = read(summary("x") + "\n" + summary("y") + "\n" + slsa("lib", "1111111", "[]") + "\n");
  const Attestation now = read(summary("z") + "\n" + slsa("lib", "1111111", "[]") + "\n" + summary("x") + "\n");
  const auto pairs = pair_statements(now, earlier);
  ASSERT_EQ(pairs.size(), 2u);  // "z" shares no output with any statement
  // Pairs follow the order of the newer build: lib at 1 meets lib at 2, then x at 2 meets x at 0.
  // y is left over with the same digest as z, yet the two do not pair: the names have to agree.
  EXPECT_EQ(pairs[0].this_index, 1u);
  EXPECT_EQ(pairs[0].other_index, 2u);
  EXPECT_TRUE(pairs[0].changes.empty());
  EXPECT_EQ(pairs[1].this_index, 2u);
  EXPECT_EQ(pairs[1].other_index, 0u);
}

TEST(CompareAttestations, ChangesOfOutputsParametersAndInputs) {
  const auto pairs = pair_statements(read(slsa("app-2", "2222222", R"(["a","b","c"])")),
                                     read(slsa("app-1", "1111111", R"(["a","b"])")));
  ASSERT_EQ(pairs.size(), 1u);  // single statements pair whatever they hold
  struct Want {
    ChangeArea area;
    std::string key;
    ChangeType type;
    std::optional<std::string> old_value, new_value;
  };
  // The order counts, as the changes are compared by index: outputs, parameters, inputs. A renamed
  // output is a removal and an addition even with an equal digest. The input's key leaves out the
  // ref and commit, so a new commit is one change and not two.
  const std::vector<Want> want = {
      {ChangeArea::Subject, "app-1", ChangeType::Removed, "sha256:aa", std::nullopt},
      {ChangeArea::Subject, "app-2", ChangeType::Added, std::nullopt, "sha256:aa"},
      {ChangeArea::Parameter, "external.args[2]", ChangeType::Added, std::nullopt, "c"},
      {ChangeArea::Dependency, "git+https://example.org/o/r", ChangeType::Changed, "refs/heads/main gitCommit:1111111",
       "refs/heads/main gitCommit:2222222"},
  };
  // An ASSERT, as the loop below would read past the end of a shorter list.
  ASSERT_EQ(pairs[0].changes.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    const ProvenanceChange& c = pairs[0].changes[i];
    EXPECT_EQ(c.area, want[i].area) << i;
    EXPECT_EQ(c.key, want[i].key) << i;
    EXPECT_EQ(c.type, want[i].type) << i;
    EXPECT_EQ(c.old_value, want[i].old_value) << i;
    EXPECT_EQ(c.new_value, want[i].new_value) << i;
  }
}

}  // namespace
}  // namespace quendral::provenance

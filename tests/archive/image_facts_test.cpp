/*
 * Builds container images with make_image and compares the facts read from them with the text a
 * user would see. shown_facts renders the rows and fact_value picks one by its label. The first
 * test takes a plain docker archive, the second an OCI layout with odd and oversized fields, and
 * the last the text and date helpers alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "core/archive/image_facts.h"
#include "core/i18n/render.h"
#include "core/i18n/size_text.h"
#include "tests/archive/image_fixture.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

using nlohmann::json;
using testing::ScratchDir;

// The facts as the properties view shows them: label, then value.
std::vector<std::pair<std::string, std::string>> shown_facts(const std::vector<ImageFact>& facts) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const ImageFact& f : facts) out.emplace_back(render(f.label), render(f.value));
  return out;
}

// A missing row gives "(none)", which tells an absent fact from one with an empty value. The first
// row with the label wins.
std::string fact_value(const std::vector<ImageFact>& facts, const std::string& label) {
  for (auto& [l, v] : shown_facts(facts))
    if (l == label) return v;
  return "(none)";
}

TEST(ImageFacts, ADockerArchiveDescribesItself) {
  ScratchDir dir;
  ASSERT_TRUE(testing::make_image(testing::small_image("docker", dir / "image.tar"), dir.path()));
  auto facts = container_image_facts(dir / "image.tar");
  ASSERT_TRUE(facts);
  std::vector<std::string> labels;
  for (auto& [l, v] : shown_facts(*facts)) labels.push_back(l);
  EXPECT_EQ(labels, (std::vector<std::string>{"Format", "Tags", "Platform", "Created", "Layers", "Total size"}));
  EXPECT_EQ(fact_value(*facts, "Format"), "docker-archive container image");
  EXPECT_EQ(fact_value(*facts, "Tags"), "team/app:1.0");
  EXPECT_EQ(fact_value(*facts, "Platform"), "linux/amd64");
  // The fixture's time is 23:30 on May 1, two hours behind UTC, so it's shown as 01:30 on May 2.
  EXPECT_EQ(fact_value(*facts, "Created"), "2024-05-02 01:30 UTC");
  const std::string layers = fact_value(*facts, "Layers");
  EXPECT_TRUE(layers.starts_with("2: ")) << layers;
  EXPECT_EQ(std::count(layers.begin(), layers.end(), ','), 1) << layers;
  EXPECT_NE(fact_value(*facts, "Total size"), "(none)");

  EXPECT_FALSE(container_image_facts(dir / "missing.tar"));
  std::ofstream(dir / "plain.txt") << "text";
  EXPECT_FALSE(container_image_facts(dir / "plain.txt"));
}

TEST(ImageFacts, HowTheImageRunsAndLongLists) {
  ScratchDir dir;
  json spec = testing::small_image("oci-dir", dir / "layout");
  json tags = json::array();
  for (int i = 0; i < 70; ++i) tags.push_back("t" + std::to_string(i));
  spec["tags"] = tags;
  spec["platforms"] = {{{"os", "linux"}, {"architecture", "amd64"}}};
  // The 1 in Entrypoint and the 5 under n aren't strings: the first is left out of the shown
  // command, the second leaves its label without a value.
  spec["config"] = {{"os", "linux"},
                    {"architecture", "unknown"},
                    {"created", "yesterday"},
                    {"config",
                     {{"Entrypoint", {"/bin/sh", 1, "-c"}},
                      {"Cmd", {"run"}},
                      {"Env", {"A=1", "B=2"}},
                      {"ExposedPorts", {{"80/tcp", json::object()}, {"443/tcp", json::object()}}},
                      {"Labels", {{"long", std::string(300, 'l')}, {"n", 5}}}}}};
  spec["layers"] = json::array();
  ASSERT_TRUE(testing::make_image(spec, dir.path()));
  // The layout names one descriptor per tag only up to its descriptors; add the rest.
  const auto index = dir / "layout" / "index.json";
  json doc = json::parse(std::ifstream(index));
  for (int i = 1; i < 70; ++i) {
    // A copy, so that the new annotation leaves the first descriptor and its tag as they were.
    json d = doc["manifests"][0];
    d["annotations"] = {{"io.containerd.image.name", "t" + std::to_string(i)}};
    doc["manifests"].push_back(d);
  }
  std::ofstream(index) << doc.dump();
  auto facts = container_image_facts(index);
  ASSERT_TRUE(facts);
  std::string want_tags;
  // Only 64 of the 70 tags are shown, t0 to t63, with no mark for the rest.
  for (int i = 0; i < 64; ++i) want_tags += (i ? ", t" : "t") + std::to_string(i);
  EXPECT_EQ(fact_value(*facts, "Tags"), want_tags);
  EXPECT_EQ(fact_value(*facts, "Format"), "OCI container image");
  EXPECT_EQ(fact_value(*facts, "Platform"), "(none)");
  EXPECT_EQ(fact_value(*facts, "Platforms"), "(none)");
  EXPECT_EQ(fact_value(*facts, "Created"), "(none)");
  EXPECT_EQ(fact_value(*facts, "Layers"), "0: ");
  EXPECT_EQ(fact_value(*facts, "Total size"), format_size_with_units(0));
  EXPECT_EQ(fact_value(*facts, "Entrypoint"), "/bin/sh -c");
  EXPECT_EQ(fact_value(*facts, "Command"), "run");
  EXPECT_EQ(fact_value(*facts, "Environment"), "A=1, B=2");
  // nlohmann::json keeps object keys sorted as text, so 443 comes before 80.
  EXPECT_EQ(fact_value(*facts, "Exposed ports"), "443/tcp, 80/tcp");
  // The value is cut to 200 of its 300 characters, and the ellipsis comes on top of those.
  EXPECT_EQ(fact_value(*facts, "Labels"), "long=" + std::string(200, 'l') + "\u2026, n");
}

TEST(ImageFacts, TextHelpers) {
  // The limit counts characters, not bytes: the accented letter takes two bytes in UTF-8 but
  // counts once. Text exactly at the limit gets no ellipsis.
  EXPECT_EQ(cut_chars("h\u00e9llo", 2), "h\u00e9\u2026");
  EXPECT_EQ(cut_chars("h\u00e9llo", 5), "h\u00e9llo");
  std::vector<std::string> long_items(10, std::string(300, 'x'));
  const std::string joined = capped_join(long_items, ", ");
  // Six items with their separators make 6 * 302 = 1812 characters, and 188 of the seventh bring
  // the text to its cap of 2000.
  EXPECT_EQ(joined, std::string(300, 'x') + ", " + std::string(300, 'x') + ", " + std::string(300, 'x') + ", " +
                        std::string(300, 'x') + ", " + std::string(300, 'x') + ", " + std::string(300, 'x') + ", " +
                        std::string(188, 'x') + "\u2026");
  // The first three texts name the same instant, so offset, letter case and fraction must not
  // change the result. A day the month lacks, a missing offset and a bare date are refused.
  struct Case {
    const char* text;
    std::optional<std::int64_t> want;
  } times[] = {
      {"2024-05-01T23:30:00-02:00", 1714613400},
      {"2024-05-02T01:30:00Z", 1714613400},
      {"2024-05-02t01:30:00.123456789z", 1714613400},
      {"2024-02-30T00:00:00Z", std::nullopt},
      {"2024-05-02T01:30:00", std::nullopt},
      {"2024-05-02", std::nullopt},
  };
  for (const Case& c : times) EXPECT_EQ(rfc3339_seconds(c.text), c.want) << c.text;
}

}  // namespace
}  // namespace quendral

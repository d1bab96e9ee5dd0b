#include "core/platform/platform_facts.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "core/platform/system_opener.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(PlatformFacts, TermuxIsKnownFromTheEnvironment) {
  struct Case {
    const char* version;
    const char* prefix;
    bool want;
  };
  const Case cases[] = {
      {"", nullptr, true},
      {"0.118", "/usr", true},
      {nullptr, "/data/data/com.termux/files/usr", true},
      {nullptr, "/usr/local", false},
      {nullptr, "/data/com.termux", false},
      {nullptr, nullptr, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(is_termux_from(c.version, c.prefix), c.want)
        << (c.version ? c.version : "(unset)") << " " << (c.prefix ? c.prefix : "(unset)");
}

TEST(PlatformFacts, TermuxBatteryAnswer) {
  const std::pair<const char*, std::optional<bool>> cases[] = {
      {R"({"health":"GOOD","plugged":"UNPLUGGED","percentage":80})", true},
      {R"({"plugged":"PLUGGED_AC"})", false},
      {R"({"plugged":"unplugged"})", false},
      {R"({"percentage":80})", std::nullopt},
      {R"({"plugged":0})", std::nullopt},
      {R"(["plugged","UNPLUGGED"])", std::nullopt},
      {"not json", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [json, want] : cases) EXPECT_EQ(termux_battery_answer(json), want) << json;
}

class FactFiles : public ::testing::Test {
 protected:
  // One supply folder with the given attribute files.
  void supply(const std::string& name, const std::map<std::string, std::string>& files) {
    fs::create_directories(root_ / name);
    for (const auto& [file, text] : files) std::ofstream(root_ / name / file) << text << "\n";
  }

  testing::ScratchDir scratch_;
  const fs::path root_ = scratch_.path();
};

TEST_F(FactFiles, PowerSupplyFolderGivesMainsAndBatteryState) {
  struct Case {
    const char* what;
    std::map<std::string, std::map<std::string, std::string>> supplies;
    std::optional<bool> want;
  };
  const Case cases[] = {
      {"laptop on mains",
       {{"AC", {{"type", "Mains"}, {"online", "1"}}}, {"BAT0", {{"type", "Battery"}, {"status", "Charging"}}}},
       false},
      {"laptop unplugged",
       {{"AC", {{"type", "Mains"}, {"online", "0"}}}, {"BAT0", {{"type", "Battery"}, {"status", "Discharging"}}}},
       true},
      {"unplugged, battery not charging",
       {{"ADP1", {{"type", "Mains"}, {"online", "0"}}}, {"BAT1", {{"type", "Battery"}, {"status", "Not charging"}}}},
       true},
      {"charging over USB-C",
       {{"ucsi-source-psy-1", {{"type", "USB"}, {"online", "1"}}},
        {"AC", {{"type", "Mains"}, {"online", "0"}}},
        {"BAT0", {{"type", "Battery"}, {"status", "Discharging"}}}},
       false},
      {"battery without a supply folder", {{"BAT0", {{"type", "Battery"}, {"status", "Discharging"}}}}, true},
      {"desktop with a mouse battery",
       {{"hidpp_battery_0", {{"type", "Battery"}, {"scope", "Device"}, {"status", "Discharging"}}}},
       std::nullopt},
      {"desktop with a USB port and no battery", {{"usb0", {{"type", "USB"}, {"online", "0"}}}}, false},
      {"nothing", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    fs::remove_all(root_);
    fs::create_directories(root_);
    for (const auto& [name, files] : c.supplies) supply(name, files);
    EXPECT_EQ(power_supply_on_battery(root_), c.want) << c.what;
  }
  EXPECT_EQ(power_supply_on_battery(root_ / "missing"), std::nullopt);
}

TEST_F(FactFiles, TrustBundleGivesItsCertificatesOnly) {
  // The reader takes certificate sections apart; it does not judge their DER.
  const fs::path bundle = root_ / "cert.pem";
  std::ofstream(bundle) << "Some comment\n"
                        << "-----BEGIN CERTIFICATE-----\nMIJmaXJzdC1jZXJ0\n-----END CERTIFICATE-----\n"
                        << "-----BEGIN PRIVATE KEY-----\ncHJpdmF0ZQ==\n-----END PRIVATE KEY-----\n"
                        << "-----BEGIN CERTIFICATE-----\nnot*base64\n-----END CERTIFICATE-----\n"
                        << "-----BEGIN CERTIFICATE-----\nMIJzZWNv\nbmQ=\n-----END CERTIFICATE-----\n";
  const TlsTrust trust = tls_trust_from_bundle(bundle);
  EXPECT_FALSE(trust.default_roots);
  EXPECT_EQ(trust.certificates, (std::vector<std::string>{std::string("\x30\x82" "first-cert"),
                                                          std::string("\x30\x82" "second")}));

  std::ofstream(bundle, std::ios::trunc) << "-----BEGIN PRIVATE KEY-----\ncHJpdmF0ZQ==\n-----END PRIVATE KEY-----\n";
  EXPECT_TRUE(tls_trust_from_bundle(bundle).default_roots);
  EXPECT_TRUE(tls_trust_from_bundle(root_ / "missing.pem").default_roots);
}

TEST(PlatformFacts, BatteryAnswerIsKeptForThirtySeconds) {
  BatteryCache cache;
  int probes = 0;
  bool state = true;
  auto probe = [&] {
    ++probes;
    return state;
  };
  const auto t0 = BatteryCache::Clock::now();
  EXPECT_TRUE(cache.answer(t0, probe));
  state = false;
  EXPECT_TRUE(cache.answer(t0 + 10s, probe));
  EXPECT_TRUE(cache.answer(t0 + 29999ms, probe));
  EXPECT_TRUE(cache.answer(t0 - 5s, probe)) << "a clock gone back keeps the answer";
  EXPECT_EQ(probes, 1);
  EXPECT_FALSE(cache.answer(t0 + 31s, probe));
  EXPECT_EQ(probes, 2);
}

TEST(PlatformFacts, SystemOpener) {
  EXPECT_EQ(system_opener_program(false, std::nullopt), "xdg-open");
  EXPECT_EQ(system_opener_program(false, fs::path("/p/termux-open")), "xdg-open");
  EXPECT_EQ(system_opener_program(true, std::nullopt), "xdg-open");
  EXPECT_EQ(system_opener_program(true, fs::path("/p/termux-open")), "/p/termux-open");
}

}  // namespace
}  // namespace quendral

// The machine's graphics card (nvidia-smi, the PCI bus, a Lemonade's own
// report) and where each model server runs its models, with fake programs,
// a fake PCI folder and loopback fakes.

#include "core/meaning/servers/server_placement.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/support/fake_model_server.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::FakeModelServer;
using testing::ModelServerAnswer;
using testing::ModelServerRequest;

class GpuDetection : public ::testing::Test {
 protected:
  // A stand-in nvidia-smi that prints `output`.
  std::string fake_nvidia_smi(const std::string& output) {
    const fs::path program = scratch_.path() / "nvidia-smi";
    testing::write_file(program, "#!/bin/sh\nprintf '%s' '" + output + "'\n");
    ::chmod(program.c_str(), 0755);
    return program.string();
  }
  // A PCI device folder with its class and vendor.
  void pci_device(const std::string& address, const std::string& klass, const std::string& vendor) {
    const fs::path device = scratch_.path() / "pci" / address;
    fs::create_directories(device);
    testing::write_file(device / "class", klass + "\n");
    testing::write_file(device / "vendor", vendor + "\n");
  }
  GpuSources sources(std::string nvidia = "/nonexistent/nvidia-smi") {
    return GpuSources{std::move(nvidia), scratch_.path() / "pci"};
  }
  testing::ScratchDir scratch_;
};

TEST_F(GpuDetection, NvidiaSmiFirstThenThePciBus) {
  EXPECT_EQ(detect_gpus(sources(fake_nvidia_smi("RTX, 12282\nOther, 4096\n"))).gpu,
            (GpuCard{"RTX", GpuVendor::NVIDIA, 12}));
  EXPECT_EQ(detect_gpus(sources(fake_nvidia_smi("RTX 4090, [N/A]\n"))).gpu, (GpuCard{"RTX 4090", GpuVendor::NVIDIA, std::nullopt}));
  EXPECT_GT(detect_gpus(sources()).ram_gb, 0u);

  // Only the integrated Intel graphics: no card, also after an error line.
  pci_device("0000:00:02.0", "0x030000", "0x8086");
  pci_device("0000:00:1f.0", "0x060100", "0x1002");  // an AMD bridge is no display
  EXPECT_EQ(detect_gpus(sources()).gpu, std::nullopt);
  EXPECT_EQ(detect_gpus(sources(fake_nvidia_smi("NVIDIA-SMI has failed\n"))).gpu, std::nullopt);
  // An Arc card elsewhere counts; an AMD card wins over it.
  pci_device("0000:03:00.0", "0x030000", "0x8086");
  EXPECT_EQ(detect_gpus(sources()).gpu, (GpuCard{"Intel Arc", GpuVendor::Intel, std::nullopt}));
  pci_device("0000:04:00.0", "0x038000", "0x1002");
  EXPECT_EQ(detect_gpus(sources()).gpu, (GpuCard{"AMD Radeon", GpuVendor::AMD, std::nullopt}));
}

TEST_F(GpuDetection, LemonadeReportsItsNpuAndAnAmdCard) {
  FakeModelServer lemonade([](const ModelServerRequest& r) -> ModelServerAnswer {
    if (r.path == "/api/v1/system-info")
      return {200, R"({"devices": {"amd_npu": {"available": true},
                       "amd_gpu": [{"available": false, "name": "Off"}, {"available": true, "vram_gb": 15.5}]}})"};
    return {404, "{}"};
  });
  const FoundServer server{lemonade.url() + "/api/v1", "openai", {}, ServerKind::Lemonade};
  GpuInfo info = detect_gpus({server}, sources());
  EXPECT_TRUE(info.npu);
  EXPECT_EQ(info.gpu, (GpuCard{"AMD Radeon", GpuVendor::AMD, 15}));
  // A card the machine reports itself stays.
  info = detect_gpus({server}, sources(fake_nvidia_smi("RTX, 8192")));
  EXPECT_TRUE(info.npu);
  EXPECT_EQ(info.gpu, (GpuCard{"RTX", GpuVendor::NVIDIA, 8}));
}

TEST(ServerRating, WhereLoadedModelsRun) {
  json ps = json::array();
  json health = json::array();
  FakeModelServer server([&](const ModelServerRequest& r) -> ModelServerAnswer {
    if (r.path == "/api/ps") return {200, json{{"models", ps}}.dump()};
    if (r.path == "/health") return {200, json{{"all_models_loaded", health}}.dump()};
    return {404, "{}"};
  });
  const FoundServer ollama{server.url(), "ollama", {}, ServerKind::Ollama};
  const FoundServer lemonade{server.url(), "openai", {}, ServerKind::Lemonade};
  const FoundServer lmstudio{server.url(), "openai", {}, ServerKind::LMStudio};
  EXPECT_EQ(rate_server(ollama, true, false), kRatedUnknown);
  ps = json::parse(R"([{"name": "a", "size_vram": 0}, {"name": "b", "size_vram": 0.0}])");
  EXPECT_EQ(rate_server(ollama, true, false), kRatedCpu);
  ps.push_back({{"name", "c"}, {"size_vram", 1024}});
  EXPECT_EQ(rate_server(ollama, false, true), kRatedGpu);
  health = json::parse(R"([{"device": "CPU"}, {"model_name": "x"}])");
  EXPECT_EQ(rate_server(lemonade, true, false), kRatedCpu);
  health.push_back({{"device", "cpu-npu"}});
  EXPECT_EQ(rate_server(lemonade, true, false), kRatedGpu);
  EXPECT_EQ(rate_server(lmstudio, true, false), kRatedUnknown);
  const int asked = server.count("/api/ps") + server.count("/health");
  // Neither card nor NPU: the processor, without a request.
  EXPECT_EQ(rate_server(ollama, false, false), kRatedCpu);
  EXPECT_EQ(server.count("/api/ps") + server.count("/health"), asked);
}

// The advice to move a model off the processor: the first entry that runs
// there, by its own name or the given one; what only looks like it (0.0, a
// missing size, a device that begins with "cpu") does not count.
TEST(ServerCpuAdvice, NamesTheFirstModelOnTheProcessor) {
  json ps, health;
  FakeModelServer server([&](const ModelServerRequest& r) -> ModelServerAnswer {
    if (r.path == "/api/ps") return {200, json{{"models", ps}}.dump()};
    if (r.path == "/health") return {200, json{{"all_models_loaded", health}}.dump()};
    return {404, "{}"};
  });
  const FoundServer ollama{server.url(), "ollama", {}, ServerKind::Ollama};
  const FoundServer lemonade{server.url(), "openai", {}, ServerKind::Lemonade};
  const GpuInfo card{32, GpuCard{"RTX 4070", GpuVendor::NVIDIA, 12}, false};
  const GpuInfo npu{32, std::nullopt, true};
  struct Case {
    const char* what;
    const FoundServer& server;
    const char* loaded;  // the list the server reports
    const GpuInfo& machine;
    std::optional<Message> advice;
  };
  const std::string page = "https://docs.ollama.com/gpu";
  const Case cases[] = {
      {"in video memory, or only seemingly not", ollama,
       R"([{"name": "a", "size_vram": 0.0}, {"name": "b"}, {"name": "c", "size_vram": 5}])", card, std::nullopt},
      {"the first on the processor", ollama, R"([{"name": "a", "size_vram": 1}, {"name": "b:4b", "size_vram": 0}, {"name": "c", "size_vram": 0}])",
       card, Message("setup.cpu_ollama", {{"model", "b:4b"}, {"gpu", "RTX 4070"}, {"url", page}})},
      {"no name of its own", ollama, R"([{"size_vram": 0}])", npu,
       Message("setup.cpu_ollama", {{"model", "asked"}, {"gpu", "NPU"}, {"url", page}})},
      {"Lemonade's CPU in capitals", lemonade, R"([{"model_name": "Qwen3-4B", "device": "cpu-npu"}, {"model_name": "Qwen3-8B", "device": "CPU"}])",
       npu, Message("setup.cpu_lemonade", {{"model", "Qwen3-8B"}, {"gpu", "NPU"}})},
      {"Lemonade only on its NPU", lemonade, R"([{"model_name": "Qwen3-4B", "device": "cpus"}])", card, std::nullopt},
  };
  for (const Case& c : cases) {
    ps = health = json::parse(c.loaded);
    EXPECT_EQ(server_cpu_advice(c.server, c.machine, "asked"), c.advice) << c.what;
  }

  // LM Studio does not say: always the advice, without a request; a machine
  // with neither card nor NPU has nothing to move to.
  const int asked = server.count("/api/ps") + server.count("/health");
  EXPECT_EQ(server_cpu_advice(FoundServer{server.url(), "openai", {}, ServerKind::LMStudio}, card, "m"),
            Message("setup.cpu_lmstudio", {{"gpu", "RTX 4070"}}));
  EXPECT_EQ(server_cpu_advice(ollama, GpuInfo{32, std::nullopt, false}, "m"), std::nullopt);
  EXPECT_EQ(server.count("/api/ps") + server.count("/health"), asked);
  // A server that does not answer gives none.
  EXPECT_EQ(server_cpu_advice(FoundServer{"http://127.0.0.1:1", "ollama", {}, ServerKind::Ollama}, card, "m"),
            std::nullopt);
}

}  // namespace
}  // namespace quendral

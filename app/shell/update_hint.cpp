/*
 * Turns a newer version into one status line text that says how to upgrade. start_update_check
 * runs the check on a job's thread; each version it sends reaches UpdateNotice, which takes the
 * advice from this_upgrade_command and the wording from update_status_text. this_upgrade_command
 * gathers the facts about this process, and upgrade_command chooses from its two arguments alone.
 */
#include "app/shell/update_hint.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "core/base/ascii_case.h"
#include "app/shell/jobs.h"
#include "app/shell/update_check_job.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "core/i18n/tr.h"
#include "core/platform/platform_facts.h"

namespace quendral {

namespace {

constexpr std::string_view kReleasePage = "https://github.com/quendral/quendral/releases/latest";
constexpr std::string_view kWingetId = "Quendral.Quendral";

// Lives as long as the App; says each version the check sends.
class UpdateNotice final : public ChannelJob<std::string> {
 public:
  UpdateNotice() : ChannelJob(JobTraits{.lasting = true}, std::string()) {}

 protected:
  void on_event(App& app, std::string version) override {
    app.input().status_line = update_status_text(version, this_upgrade_command());
  }
};

}  // namespace

UpgradeCommand upgrade_command(const std::optional<std::string>& flatpak_id,
                               const std::optional<std::string>& program) {
  // The sandbox id is tested first, so it wins over whatever the path looks like.
  if (flatpak_id) return {"flatpak update " + *flatpak_id, "Flathub"};
  if (!program) return {std::string(kReleasePage), std::nullopt};
  std::string p = *program;
  // With lower case and forward slashes one spelling of each pattern is enough:
  // "/opt/homebrew/Caskroom/" is found as "/caskroom/".
  for (char& c : p) {
    if (c == '\\') c = '/';
    c = ascii_lower(c);
  }
  std::string winget = "/microsoft/winget/packages/";
  // The id is lowered like the path, which gives "/microsoft/winget/packages/quendral.quendral_"
  // to look for.
  for (char c : kWingetId) winget += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  winget += "_";
  if (p.find("/caskroom/") != std::string::npos) return {"brew upgrade --cask quendral-gui", std::nullopt};
  if (p.find("/cellar/") != std::string::npos) return {"brew upgrade quendral", std::nullopt};
  if (p.starts_with("/nix/store/")) return {"nix profile upgrade quendral", "nixpkgs"};
  if (p.find("/com.termux/files/usr/bin/") != std::string::npos) return {"pkg upgrade quendral", "Termux"};
  if (p.find(winget) != std::string::npos) return {"winget upgrade " + std::string(kWingetId), "WinGet"};
  // Anything else: the FreeBSD install script cannot run here, so the
  // release page is named instead.
  return {std::string(kReleasePage), std::nullopt};
}

UpgradeCommand this_upgrade_command() {
  std::optional<std::string> program;
  // An AppImage runs from a temporary mount, where /proc/self/exe would point; APPIMAGE holds the
  // path of the image file itself. An empty value counts as unset.
  if (const char* appimage = std::getenv("APPIMAGE"); appimage != nullptr && *appimage != '\0') {
    program = appimage;
  } else {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) program = exe.string();
  }
  // APPIMAGE may name a link, so the path is resolved; when that fails, it stays as found.
  if (program) {
    std::error_code ec;
    std::filesystem::path canonical = std::filesystem::canonical(*program, ec);
    if (!ec) program = canonical.string();
  }
  return upgrade_command(flatpak_app_id(), program);
}

std::string update_status_text(std::string_view version, const UpgradeCommand& command) {
  if (command.channel)
    return tr("status.update_lags",
              {{"version", std::string(version)}, {"how", command.how}, {"channel", *command.channel}});
  return tr("status.update", {{"version", std::string(version)}, {"how", command.how}});
}

void start_update_check(App& app, UpdateCheck check) {
  // The lambda is mutable so that the check can be moved out of it, which makes it good for one
  // run.
  app.jobs().start(std::make_unique<UpdateNotice>(), [check = std::move(check)](Sender<std::string> sender) mutable {
    update_check_job(std::move(sender), std::move(check));
  });
}

}  // namespace quendral

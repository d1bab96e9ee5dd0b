#pragma once
// The composition root: what the program builds once at start and hands to
// its parts. The place providers go to the place registry, every hook
// (core/base/hook.h) gets its function, and the App is built with its
// services. The program calls install_program_hooks first thing
// (program_main), so that the terminal program, the search helper
// (`--index-helper`) and the one-shot commands run with the same set; the
// test program runs with it too (tests/support/program_hooks.cpp), and
// tests/program/program_hooks_test.cpp fails when a hook is left unset.

#include <memory>

namespace quendral {

class RunningSettings;
struct AppServices;

// The settings the program's threads read while it runs, one object for the
// process: the archive provider and the prefer-git hook read it, and the
// App's configuration changes reach it (AppServices::follow_config).
const std::shared_ptr<RunningSettings>& program_running_settings();

// Registers the place providers (program_place_providers,
// app/shell/place_providers.h), adds the actions of the screens above the
// commands (install_screen_actions) and installs every hook, once per
// process; later calls do nothing.
void install_program_hooks();

// The services the program builds its App with.
AppServices program_app_services();

}  // namespace quendral

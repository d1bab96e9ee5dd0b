#pragma once
// App: the terminal program's whole state, in parts with one purpose each:
//   looks    the configuration, theme, glyphs and key map (looks.h)
//   panels   the two file panels and what they share (panels.h)
//   input    the command, status and hint lines and what is typed (input_line.h)
//   screens  the Modal slot and the dialogs waiting for it (screens.h)
//   jobs     the registry of background work (app/shell/jobs.h)
//   session  the undo list, notices, the helper and quitting (session.h)
//   services what its commands hand work to, given when it is built
//            (app_services.h)
// Built once by main, owned by the run loop and changed in place on the main
// thread only; background threads reach it solely through the channels of
// its jobs. It keeps no copy of state.json: code that needs the saved state
// loads it and saves it when it changes.
//
// This header only names the parts: code includes the header of each part
// it uses, so that a change to one part rebuilds only the code that uses it.

#include "app/shell/app_part.h"

namespace quendral {

struct Looks;
struct Panels;
struct InputLine;
struct Screens;
class Jobs;
struct Session;
struct AppServices;

struct App {
 public:
  // The looks of the default configuration and an empty key map.
  App();
  // Panels show hidden files as the configuration's `show_hidden` says.
  explicit App(Looks looks);
  // With the services it hands work to.
  App(Looks looks, AppServices services);
  ~App();
  App(App&& other) noexcept;
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  Looks& looks() { return *looks_; }
  const Looks& looks() const { return *looks_; }
  Panels& panels() { return *panels_; }
  const Panels& panels() const { return *panels_; }
  InputLine& input() { return *input_; }
  const InputLine& input() const { return *input_; }
  Screens& screens() { return *screens_; }
  const Screens& screens() const { return *screens_; }
  Jobs& jobs() { return *jobs_; }
  const Jobs& jobs() const { return *jobs_; }
  Session& session() { return *session_; }
  const Session& session() const { return *session_; }
  const AppServices& services() const { return *services_; }

 private:
  AppPart<Looks> looks_;
  AppPart<Panels> panels_;
  AppPart<InputLine> input_;
  AppPart<Screens> screens_;
  AppPart<Jobs> jobs_;
  AppPart<Session> session_;
  AppPart<AppServices> services_;
};

}  // namespace quendral

#pragma once
// The board view as the tests reach it: the commands' fixture, the view in
// the modal slot and a key pressed as the user types it.

#include <string>

#include <gtest/gtest.h>

#include "app/boards/board_screen.h"
#include "app/commands/dialog_keys.h"
#include "app/program/file_kind_answers.h"
#include "app/shell/app_services.h"
#include "core/config/key_chord.h"
#include "tests/commands/commands_fixture.h"

namespace quendral::testing_boards {

// The app's services with the program's own views of file kinds, so that
// F3 on a games file reaches the board as it does in the program.
inline AppServices program_views() {
  AppServices services;
  services.file_kind_views = program_file_kind_views();
  return services;
}

class BoardViewFixture : public testing_commands::CommandsTest {
 protected:
  using CommandsTest::CommandsTest;

  // The open board view, or none.
  BoardView* view() {
    auto& slot = app.screens().modal;
    auto* screen = slot ? slot->as<modal::BoardScreen>() : nullptr;
    return screen ? &screen->view : nullptr;
  }
  void press(const std::string& key) {
    Result<KeyChord> chord = parse_key_chord(key);
    ASSERT_TRUE(chord.ok()) << key;
    route_dialog_key(app, *chord);
  }
};

}  // namespace quendral::testing_boards

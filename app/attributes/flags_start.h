#pragma once
// The `flags` action: a prompt for the user flags of the file under the
// cursor, filled with those set now; its answer sets the flags typed and
// clears the others.

#include <filesystem>
#include <string>

namespace quendral {

struct App;

// The answer of the flags prompt of `item`.
struct FlagsAnswer {
  std::filesystem::path item;

  void operator()(App& app, const std::string& text) const;
};

// Opens the flags prompt, or says in the status line why the flags of the
// entry under the cursor cannot be changed. Does nothing on ".." or in an
// empty panel.
void flags_command(App& app);

}  // namespace quendral

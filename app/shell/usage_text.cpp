/*
 * Holds the help and version texts as constants and hands out views of them, which stay valid for
 * the whole run. The version line is tied to kProgramVersion at compile time, so the two cannot
 * drift apart. Neither text ends in a line feed, so a caller that wants one adds it.
 */
#include "app/shell/usage_text.h"

#include "core/platform/version.h"

namespace quendral {

namespace {

// A raw string prints as it stands here: its line breaks and the spaces that align the columns are
// part of the output. The usage delimiter lets the text hold a closing parenthesis followed by a
// quote without ending there.
constexpr std::string_view kUsage =
    R"usage(
quendral [LEFT] [RIGHT]      a folder, or a file to open its folder with the cursor on it
  --settings[=AREA|OPTION]  start with Settings open (in the app: F12): search, previews,
                  looks, behaviour, keys, privacy, or an option such as show_hidden
  --dump-config   print the full default config (redirect it to the config file to customise)
  --config-path   print where the config file is read from
  --paths         print where everything is kept: config, state, index, search store, models
  --setup-search  set up search inside files, by meaning and Ask, step by step: finds the model
                  servers on this machine and what suits it
  --index-service on|off   start the search helper with your session, or stop doing so
  --meaning on|off|delete  search by meaning: download the model and turn it on, turn it off,
                           or turn it off and delete the model
  --meaning ollama [MODEL] meaning read by Ollama here (bge-m3 unless named; pulled if missing)
  --meaning server URL MODEL  meaning read by a server with the OpenAI API (Lemonade, LM Studio)
  --meaning builtin        back to the built-in model
  --meaning cpu|auto       the built-in model on the CPU only, or on the Mac's GPU (Metal)
                           when it has one (auto, the default)
  --meaning bench [URL MODEL]  time the model on 64 passages and say what the files to go take;
                           with a server and model named, that server is tried instead
  --meaning ask MODEL|off  Ask in Find: the chat model on that server (Ollama here with the
                           built-in model) that answers questions from your files, or one
                           built in: builtin:qwen3-1.7b, builtin:qwen3-4b or
                           builtin:qwen3-14b (downloaded once);
                           delete: the built-in ones deleted
  --models                 the built-in models on the disk: what each is for, its size and
                           folder, whether it is in use and loaded, when it was last used
  --models delete NAME|unused  delete one (by the name --models shows), or all not in use
  --disk                   every place Quendral keeps things: its size, where it is, what
                           clearing it costs; what it caused outside its folder too
  --disk clear NAME|rebuildable  clear one (by the name --disk shows: store, index, previews,
                           a model, tectonic, images), or everything that is built again
  --hints reset            show the hints on the command line again, each a few times
  --languages              the languages, by region, and how to help improve a new translation
  --whats-new [all]        what the versions since you last looked brought (all: every version)
  --version
  --help)usage";

constexpr std::string_view kVersionLine = "quendral 2.34.0";
// Skips 9 characters, the 8 letters of the name and the space, which leaves "2.34.0" to compare.
// Changing the version in one place alone stops the build here; a name of another length needs
// another offset.
static_assert(kVersionLine.substr(9) == kProgramVersion);

}  // namespace

// The literal must keep its opening line feed, since the cut would otherwise take the first letter
// of the text.
std::string_view usage_text() { return kUsage.substr(1); }  // drops the newline after R"usage(

std::string_view version_line() { return kVersionLine; }

}  // namespace quendral

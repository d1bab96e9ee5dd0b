#pragma once
// The one-line text prompt: a title, a label, the field and what the answer
// is for. The field is edited only at its end; Enter hands the text to the
// answer (app/commands/prompt_answers.h), the close key drops it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/shell/modal.h"
#include "core/fs/conversion_ops.h"

namespace quendral {

namespace modal {

// What a prompt's answer is for.
namespace purpose {
// `offered`: the folder the field was filled with. A name that is not UTF-8
// shows with U+FFFD in the field, so the field's text, left as it was,
// stands for this path and not for the text.
struct CopyTo { std::vector<std::filesystem::path> items; std::filesystem::path offered; };
struct MoveTo { std::vector<std::filesystem::path> items; std::filesystem::path offered; };
struct Rename { std::filesystem::path item; };
struct ExtractTo { std::vector<std::filesystem::path> items; };
struct PackInto { std::vector<std::filesystem::path> items; };
struct PackPassword { std::vector<std::filesystem::path> items; std::filesystem::path archive; };
struct PackConfirm { std::vector<std::filesystem::path> items; std::filesystem::path archive; std::string first_password; };
struct OperationPassword { std::vector<std::filesystem::path> items; std::filesystem::path target; std::uint8_t job_kind = 0; };
struct ArchivePassword { std::filesystem::path path; unsigned side = 0; };
struct MemberPassword { std::filesystem::path path; };
struct NewFolder {};
struct NewBranch { std::filesystem::path work_tree; std::optional<std::string> from; };
struct GoTo { unsigned side = 0; };
struct MarkGroup { bool mark = true; };
struct Flags { std::filesystem::path item; };
struct MediaClip { std::vector<std::filesystem::path> files; ConversionOp op; };
struct PictureResize { std::vector<std::filesystem::path> files; ConversionOp op; };
struct PartSize { std::filesystem::path file; };
}  // namespace purpose

using PromptPurpose =
    std::variant<purpose::CopyTo, purpose::MoveTo, purpose::Rename, purpose::ExtractTo, purpose::PackInto,
                 purpose::PackPassword, purpose::PackConfirm, purpose::OperationPassword, purpose::ArchivePassword,
                 purpose::MemberPassword, purpose::NewFolder, purpose::NewBranch, purpose::GoTo, purpose::MarkGroup,
                 purpose::Flags, purpose::MediaClip, purpose::PictureResize, purpose::PartSize>;

struct Prompt : ModalScreen {
  Prompt() = default;
  Prompt(std::string title, std::string label, std::string field, PromptPurpose purpose)
      : title(std::move(title)), label(std::move(label)), field(std::move(field)), purpose(std::move(purpose)) {}

  std::string title;
  std::string label;
  std::string field;
  PromptPurpose purpose;

  KeyAnswer key(App& app, const KeyChord& key) override;
  std::optional<term::Position> draw(term::Buffer& buffer, term::Rect area, const App& app) const override;
  std::optional<std::string> help_feature() const override;
};

}  // namespace modal

// The kind of a prompt: decides its key-hint verb, whether its input is
// masked and whether the warning line shows.
enum class PromptKind : std::uint8_t {
  CopyTo,
  MoveTo,
  Rename,
  ExtractTo,
  PackTarget,
  PackPassword,
  PackPasswordAgain,
  Unlock,  // the password of a locked archive, member or operation
  Create,  // new folder, new branch
  GoTo,
  MarkGroup,  // mark or unmark by pattern
  Other,
};

PromptKind prompt_kind(const modal::PromptPurpose& purpose);
bool prompt_is_masked(PromptKind kind);
bool prompt_shows_warning(PromptKind kind);
// The verb of the key-hint line, in the UI language; `mark` picks between
// "Mark" and "Unmark" for the mark-group prompt.
std::string prompt_verb(PromptKind kind, bool mark);

// Clears the status line and the prompt's warning, drops whatever dialog
// stood in the slot and opens the prompt there.
void open_modal_prompt(App& app, std::string title, std::string label, std::string field,
                       modal::PromptPurpose purpose);

// The archive name with the ending of the next pack format (or the previous
// one with `back`): zip, 7z, tar, tar.gz, tar.bz2, tar.xz, tar.zst, round
// again. A name with none of these endings gets zip (going back: tar.zst).
std::string next_pack_ending(std::string_view name, bool back);

// The id of the pack format that the name's ending selects ("zip",
// "tar_gz"...), or none.
std::optional<std::string> pack_format_id(std::string_view name);

}  // namespace quendral

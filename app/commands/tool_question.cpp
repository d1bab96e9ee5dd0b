/*
 * Opens one of two dialogs for a tool's plan: a confirmation when the plan has a question, else a
 * message with the refusal and the key of the settings. Only the confirmation receives on_yes, so
 * after a refusal the job cannot start from here.
 */
#include "app/commands/tool_question.h"

#include <utility>

#include "app/dialogs/confirmation.h"
#include "app/dialogs/message.h"
#include "app/shell/app.h"
#include "app/shell/looks.h"
#include "app/shell/screens.h"
#include "core/config/key_display.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"

namespace quendral {

void open_tool_question(App& app, const std::string& title, const ExportQuestion& answer, std::string yes_verb,
                        std::string feature, std::function<void(App&)> on_yes) {
  if (!answer.question) {
    // With no key bound to the settings the text is still shown, with an empty key name.
    const std::string key = terminal_key_of_action(app.looks().config.keys, Action::Settings).value_or("");
    const std::string text =
        render(answer.refusal.value_or(Message())) + "\n\n" + tr("searchable.settings_key", {{"key", key}});
    open_job_dialog(app.screens().modal, app.screens().pending, modal::Message(title, text));
    return;
  }
  modal::Confirmation ask(title, render(*answer.question), std::move(on_yes));
  // These fields must be set before the dialog is moved into open_job_dialog below.
  ask.yes_verb = std::move(yes_verb);
  ask.shows_plan = true;
  ask.feature = std::move(feature);
  open_job_dialog(app.screens().modal, app.screens().pending, std::move(ask));
}

}  // namespace quendral

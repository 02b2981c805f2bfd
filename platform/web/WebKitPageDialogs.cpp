/*
 * Takes a script dialog from the engine's signal to the delegate and brings the answer back. ask()
 * settles leave-page questions itself, presets a refusal for confirms, and puts the dialog in
 * held_ before the delegate sees it. The delegate's callback queues an idle step that calls
 * answer(), which takes the dialog out of held_, closes it and reports that the page goes on. A
 * dialog the delegate declines leaves held_ at once and ends with the signal.
 */
#include "platform/web/WebKitPageDialogs.h"

#include <webkit/webkit.h>

#include <algorithm>
#include <string>
#include <utility>

#include "platform/web/WebKitEngine.h"
#include "platform/web/WebView.h"

namespace web {

PageDialogs::~PageDialogs() {
    // The list is emptied before the first close, so nothing reached from closing finds a dialog
    // there that is about to be released.
    for (auto* dialog : std::exchange(held_, {})) {
        webkit_script_dialog_close(dialog);
        webkit_script_dialog_unref(dialog);
    }
}

int PageDialogs::ask(WebKitScriptDialog* dialog, WebView& owner, GtkWidget* widget) {
    ++engineSteps;
    const auto type = webkit_script_dialog_get_dialog_type(dialog);
    if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
        webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
        return TRUE;
    }
    // Set before the delegate is looked for, so the returns below without an answer leave the
    // confirm refused.
    if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM) webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
    auto delegate = owner.delegate();
    if (!delegate) return TRUE;
    ScriptDialog asked;
    asked.kind = type == WEBKIT_SCRIPT_DIALOG_CONFIRM  ? ScriptDialog::Kind::Confirm
                 : type == WEBKIT_SCRIPT_DIALOG_PROMPT ? ScriptDialog::Kind::Prompt
                                                       : ScriptDialog::Kind::Alert;
    const char* message = webkit_script_dialog_get_message(dialog);
    asked.message = message ? message : "";
    if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
        const char* text = webkit_script_dialog_prompt_get_default_text(dialog);
        asked.defaultText = text ? text : "";
    }
    asked.pageURL = owner.url();
    // This reference keeps the dialog open after the signal returns; answer(), the destructor or
    // the branch for a dialog not shown gives it back.
    webkit_script_dialog_ref(dialog);
    held_.push_back(dialog);
    std::weak_ptr<PageDialogs> alive = weak_from_this();
    // The engine finishes a dialog answered during this signal itself, after it: the answer is
    // given in a later turn.
    const bool shown = delegate->webViewRunScriptDialog(owner, asked, [alive, dialog](bool confirmed, const std::string& text) {
        struct Answer {
            std::weak_ptr<PageDialogs> dialogs;
            WebKitScriptDialog* dialog;
            bool confirmed;
            std::string text;
        };
        g_idle_add_full(G_PRIORITY_DEFAULT, [](gpointer data) -> gboolean {
                            auto* answer = static_cast<Answer*>(data);
                            // Gone: the view closed its dialogs when it went.
                            if (auto dialogs = answer->dialogs.lock())
                                dialogs->answer(answer->dialog, answer->confirmed, answer->text.c_str());
                            return G_SOURCE_REMOVE;
                        },
                        new Answer{alive, dialog, confirmed, text}, [](gpointer data) { delete static_cast<Answer*>(data); });
    });
    if (!shown) {
        held_.erase(std::find(held_.begin(), held_.end(), dialog));
        webkit_script_dialog_unref(dialog); // answered as set above when the signal ends
        return TRUE;
    }
    if (holds_) holds_();
    // The keys go to the dialog shown, not to the page that waits for it.
    if (GtkRoot* root = gtk_widget_get_root(widget); root && GTK_IS_WINDOW(root)) {
        GtkWidget* focus = gtk_root_get_focus(root);
        if (focus && (focus == widget || gtk_widget_is_ancestor(focus, widget))) gtk_window_set_focus(GTK_WINDOW(root), nullptr);
    }
    return TRUE;
}

void PageDialogs::answer(WebKitScriptDialog* dialog, bool confirmed, const char* text) {
    // Compares the pointer without touching the dialog, which a first answer may have released: a
    // second answer to the same dialog ends here.
    auto held = std::find(held_.begin(), held_.end(), dialog);
    if (held == held_.end()) return;
    // Out of the list before answered_ runs, so that holding() then speaks of the other dialogs
    // alone.
    held_.erase(held);
    ++engineSteps;
    const auto type = webkit_script_dialog_get_dialog_type(dialog);
    if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM) webkit_script_dialog_confirm_set_confirmed(dialog, confirmed);
    if (type == WEBKIT_SCRIPT_DIALOG_PROMPT && confirmed && text) webkit_script_dialog_prompt_set_text(dialog, text);
    webkit_script_dialog_close(dialog);
    webkit_script_dialog_unref(dialog);
    if (answered_) answered_();
}

} // namespace web

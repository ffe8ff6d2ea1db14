/*
 * Runs the save-preset and delete-preset requests through the window's dialogs. Each request
 * closes the state menu, stops if the window is closing, makes sure the preset list exists, then
 * posts its next step to a later message-loop turn. Saving goes from the name dialog to
 * handlePresetNameResult, which resolves the target file once, asks before overwriting an existing
 * file, and ends in saveUserPresetAndReload. Deleting shows a message or a confirmation, then
 * deleteCurrentPreset plans the deletion against the processor's active key, removes the file
 * through removePresetFile and loads the factory default. Every deferred step checks isClosing
 * again before it acts.
 */
#include "editor/presets/PresetFlows.h"

#include "editor/presets/PresetDialogTexts.h"
#include "editor/presets/PresetFileRules.h"
#include "editor/presets/PresetList.h"
#include "state/ComparisonState.h"
#include "state/PresetManager.h"
#include "state/UserPresetSave.h"
#include "ui/DialogContents.h"

using kovRIX::ui::DialogCloseFunction;
using kovRIX::ui::DialogResult;
using kovRIX::ui::dialogCancelled;
using kovRIX::ui::dialogConfirmed;

// The default removal returns juce::File::deleteFile's success flag, and deleteCurrentPreset shows
// its failure message when that flag is false.
PresetFlows::PresetFlows (WindowOperations& w, OverlayHost& o, ComparisonState& c, Presets& p)
    : removePresetFile ([] (const juce::File& file) { return file.deleteFile(); }),
      window (w), overlays (o), comparison (c), presets (p)
{
}

void PresetFlows::post (std::function<void()> step)
{
    // callAsync queues the step for the message thread. The wrapper from whileOpen is what lets
    // the queued step do nothing once the window is gone.
    juce::MessageManager::callAsync (window.whileOpen (std::move (step)));
}

void PresetFlows::showMessage (const PresetDialogText& text)
{
    // This is an information dialog: the answer callback is empty, so either button only closes
    // it.
    kovRIX::ui::showConfirmDialog (window.component(), text.title, text.message, text.confirmText, text.cancelText, [] (DialogResult) {});
}

//==============================================================================
bool PresetFlows::beginRequest()
{
    // The menu is closed before the isClosing check, so it closes even when the request is
    // refused.
    overlays.closeStateMenu();

    if (window.isClosing())
        return false;

    // Listing happens synchronously, before the caller reads the active key or posts its step.
    presets.ensurePresetList();
    return true;
}

void PresetFlows::requestSavePreset()
{
    if (! beginRequest())
        return;

    // The menu closes right after this returns; the dialog opens once it is gone.
    post ([this] { showSavePresetDialog(); });
}

void PresetFlows::showSavePresetDialog()
{
    // Checked again because this runs on a later turn, and closing may have begun since the
    // request.
    if (window.isClosing())
        return;

    // For "User/Warm Pad" the dialog offers "Warm Pad". For an empty key or "Factory/Default" it
    // offers "My Preset".
    const auto text = savePresetNameDialog (offeredPresetName (presets.activeSlotKey()));

    // The answer is wrapped by whileOpen, so a dialog answered after the window is gone does
    // nothing.
    showPresetNameDialog (text.title, text.prompt, text.initialText,
                          window.whileOpen ([this] (int result, const juce::String& name) { handlePresetNameResult (result, name); }));
}

void PresetFlows::showPresetNameDialog (const juce::String& title, const juce::String& prompt, const juce::String& initialText,
                                        std::function<void (int, const juce::String&)> onResult)
{
    using KovDialog::PresetNameContent;

    // The three lambdas build the content from copied texts, wire its controls to the close
    // function, and turn the close code into the (code, typed text) pair that onResult expects.
    kovRIX::ui::showEmbeddedDialog<PresetNameContent> (
        window.component(),
        [title, prompt, initialText] { return std::make_unique<PresetNameContent> (title, prompt, initialText); },
        [] (PresetNameContent* content, juce::Component* host, DialogCloseFunction close)
        {
            configurePresetNameDialog (content, host, std::move (close));
        },
        [onResult = std::move (onResult)] (PresetNameContent* content, DialogResult code)
        {
            // A missing content yields an empty name instead of a dereference. findSaveTarget then
            // judges that empty name like any other.
            if (onResult != nullptr)
                onResult (code, content != nullptr ? content->textEditor.getText() : juce::String());
        });
}

void PresetFlows::configurePresetNameDialog (KovDialog::PresetNameContent* content, juce::Component* host,
                                             DialogCloseFunction close)
{
    // Without a content or a host there is nothing to wire, and the buttons get no handlers from
    // here.
    if (content == nullptr || host == nullptr)
        return;

    // Confirm and submit both close with dialogConfirmed and cancel closes with dialogCancelled.
    // These are the codes handlePresetNameResult later compares against.
    content->confirmButton.onClick = [close] { close (dialogConfirmed); };
    content->cancelButton.onClick = [close] { close (dialogCancelled); };
    content->onSubmit = [close] { close (dialogConfirmed); };

    // The host is only set to the dialog's look-and-feel when it differs, so an unchanged host
    // gets no redundant change.
    if (&host->getLookAndFeel() != &content->dialogLookAndFeel)
        host->setLookAndFeel (&content->dialogLookAndFeel);

    // The offered name is selected, so typing replaces it.
    auto& field = content->textEditor;
    field.setReadOnly (false);
    refocusPresetNameField (field);

    // Once more after the dialog's own opening steps, which may move the focus.
    juce::Component::SafePointer<juce::TextEditor> safeField (&field);
    // The queued call may run after the dialog has closed and deleted the field. The SafePointer
    // then yields null and the refocus is skipped.
    juce::MessageManager::callAsync ([safeField]
    {
        if (auto* f = safeField.getComponent())
            refocusPresetNameField (*f);
    });
}

void PresetFlows::refocusPresetNameField (juce::TextEditor& field)
{
    // Focus is only grabbed while the field is showing. The caret and the selection are still set,
    // so the offered name is selected once focus arrives.
    if (field.isShowing())
        field.grabKeyboardFocus();

    field.setCaretPosition (0);
    field.selectAll();
}

void PresetFlows::handlePresetNameResult (int result, const juce::String& text)
{
    if (window.isClosing())
        return;

    // Any answer other than confirm saves nothing and only repaints.
    if (result != dialogConfirmed)
    {
        window.component().repaint();
        return;
    }

    // Worked out once: the question, the read-only check and the write all concern this one file.
    const auto target = findSaveTarget (text);

    // An invalid name or path gets its own message here. Every other refusal falls through to
    // saveUserPresetAndReload, which turns target.refusal into its failure message.
    if (target.refusal.code == presetNameOrPathRefused)
    {
        showMessage (invalidPresetNameDialog());
        window.component().repaint();
        return;
    }

    // The lambda captures target by value, so a confirmed overwrite writes the same file the
    // question named. Declining leaves the file and does nothing more.
    if (target.isUsable() && target.file.existsAsFile())
    {
        const auto question = overwritePresetDialog (target.name);
        kovRIX::ui::showConfirmDialog (window.component(), question.title, question.message, question.confirmText, question.cancelText,
                                       window.whileOpen ([this, target] (DialogResult answer)
                                       {
                                           if (answer == dialogConfirmed)
                                               saveUserPresetAndReload (target);
                                       }));
        return;
    }

    saveUserPresetAndReload (target);
}

UserPresetTarget PresetFlows::findSaveTarget (const juce::String& typedName) const
{
    // With no manager there are no preset folders, so the refusal code
    // presetParentFolderNotCreated later selects that failure dialog.
    if (auto* manager = presets.manager())
        return findUserPresetTarget (*manager, typedName);

    UserPresetTarget nowhere;   // no preset folders to save into
    nowhere.refusal = { presetParentFolderNotCreated, {} };
    return nowhere;
}

// This overload resolves the target afresh from a name and never asks about overwriting.
void PresetFlows::saveUserPresetAndReload (const juce::String& name)
{
    saveUserPresetAndReload (findSaveTarget (name));
}

void PresetFlows::saveUserPresetAndReload (const UserPresetTarget& target)
{
    if (window.isClosing())
        return;

    PresetSaveResult result;

    // Checks run in a fixed order: the target's own refusal, a manager that may have vanished
    // since the target was found, a write-protected file, and only then the write.
    if (! target.isUsable())
        result = target.refusal;
    else if (presets.manager() == nullptr)
        result.code = presetParentFolderNotCreated;
    else if (isWriteProtectedPresetFile (target.file))
        result.code = presetWriteAccessDenied;   // the user's way of keeping it
    else
        result = saveUserPreset (*presets.manager(), target);

    if (result.wasSaved())
    {
        // The list is refreshed before the load, so the newly written key is in it when loadPreset
        // runs.
        presets.refreshPresetList();
        presets.loadPreset (target.key);
    }
    else if (const auto failure = presetSaveFailureDialog (result.code))
    {
        // Only failure codes that presetSaveFailureDialog maps to a text show a message. Any other
        // code ends silently with the repaint below.
        showMessage (*failure);
    }

    window.component().repaint();
}

//==============================================================================
void PresetFlows::requestDeletePreset()
{
    if (! beginRequest())
        return;

    // Example: an empty key reports no selection. "Factory/Warm" reports protection. "User/Warm"
    // and a bare "Warm" both ask to delete "Warm", with the key captured for the answer.
    const auto key = presets.activeSlotKey();

    if (key.isEmpty())
        post ([this] { reportNoPresetSelected(); });
    else if (isFactoryPresetKey (key))
        post ([this] { reportFactoryPresetProtected(); });
    else
        post ([this, name = presetNameOfKey (key), key] { confirmDeletePreset (name, key); });
}

void PresetFlows::reportNoPresetSelected()
{
    showMessage (noPresetSelectedDialog());
}

void PresetFlows::reportFactoryPresetProtected()
{
    showMessage (factoryPresetProtectedDialog());
}

void PresetFlows::confirmDeletePreset (const juce::String& name, const juce::String& key)
{
    if (window.isClosing())
        return;

    const auto question = confirmDeletePresetDialog (name);
    // The answer goes to deleteCurrentPreset with the key captured here, and that method checks
    // isClosing itself.
    kovRIX::ui::showConfirmDialog (window.component(), question.title, question.message, question.confirmText, question.cancelText,
                                   [this, key] (DialogResult answer) { deleteCurrentPreset (answer, key); });
}

void PresetFlows::deleteCurrentPreset (int result, const juce::String& namedKey)
{
    if (window.isClosing())
        return;

    if (result != dialogConfirmed)
    {
        window.component().repaint();
        return;
    }

    // Read from the processor, not the window's copy: a host restore behind the dialog may have
    // changed it since the last refresh.
    const auto activeKeyNow = comparison.getSlotPresetPath (comparison.activeSlot());

    // The plan compares the key the dialog named with the key that is active now.
    const auto plan = planPresetDeletion (presets.manager(), namedKey, activeKeyNow);

    using Action = PresetDeletionPlan::Action;
    // A plan with nothing to delete counts as success. A removeFile plan succeeds only if
    // removePresetFile is set and returns true. Any other action counts as a failure.
    const bool deleted = plan.action == Action::nothingToDelete
                      || (plan.action == Action::removeFile && removePresetFile != nullptr && removePresetFile (plan.file));

    if (! deleted)
    {
        showMessage (deletePresetFailedDialog());
        return;
    }

    // After a deletion the slot is moved to the factory default, so it no longer points at the
    // removed preset.
    presets.refreshPresetList();
    presets.loadPreset (factoryDefaultPresetKey);
    window.component().repaint();
}

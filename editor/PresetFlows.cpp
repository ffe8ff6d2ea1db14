/*
 * Runs the save and delete dialogs for presets and turns their answers into file changes and a
 * fresh load. A request first closes the state menu and makes sure the preset list exists. It then
 * posts the dialog to the message queue so the dialog opens after the menu callout has gone. Each
 * later step reaches the editor through a safe pointer and stops once the window is destroying.
 * Saving resolves the typed name to one target, asks before overwriting and refuses
 * write-protected files; on success it lists the folder again and loads the new key. Deleting
 * plans against the slot's current path and then loads the factory default.
 */
#include "editor/PresetFlows.h"

#include "editor/PluginEditor.h"
#include "editor/PresetDialogTexts.h"
#include "editor/PresetFileRules.h"
#include "editor/PresetList.h"
#include "state/PresetManager.h"
#include "state/UserPresetSave.h"
#include "ui/DialogContents.h"

using kovRIX::ui::DialogCloseFunction;
using kovRIX::ui::DialogResult;
using kovRIX::ui::dialogCancelled;
using kovRIX::ui::dialogConfirmed;

// Deletion goes through a stored function, which by default deletes the file and reports whether
// that worked.
PresetFlows::PresetFlows (TrovanelloAudioProcessorEditor& e)
    : removePresetFile ([] (const juce::File& file) { return file.deleteFile(); }),
      editor (e)
{
}

void PresetFlows::post (std::function<void (TrovanelloAudioProcessorEditor&)> step)
{
    juce::Component::SafePointer<TrovanelloAudioProcessorEditor> safeEditor (&editor);
    // Runs after the current message. The safe pointer and the destroying check drop the step if
    // the window has gone or is closing.
    juce::MessageManager::callAsync ([safeEditor, step = std::move (step)]
    {
        if (auto* e = safeEditor.getComponent(); e != nullptr && ! e->destroying.load())
            step (*e);
    });
}

void PresetFlows::showMessage (const PresetDialogText& text)
{
    kovRIX::ui::showConfirmDialog (editor, text.title, text.message, text.confirmText, text.cancelText, [] (DialogResult) {});
}

//==============================================================================
bool PresetFlows::beginRequest()
{
    // The state menu closes even when the window is already closing.
    editor.overlays.closeStateMenu();

    if (editor.destroying.load())
        return false;

    if (! editor.presets.presetListLoaded)
        editor.presets.refreshPresetList();

    return true;
}

void PresetFlows::requestSavePreset()
{
    if (! beginRequest())
        return;

    // The menu closes right after this returns; the dialog opens once it is gone.
    post ([] (TrovanelloAudioProcessorEditor& e) { e.presets.flows.showSavePresetDialog(); });
}

void PresetFlows::showSavePresetDialog()
{
    if (editor.destroying.load())
        return;

    // The name offered comes from the active slot's key.
    const auto text = savePresetNameDialog (offeredPresetName (editor.presets.activeSlotKey()));

    juce::Component::SafePointer<TrovanelloAudioProcessorEditor> safeEditor (&editor);
    // The result comes back through a safe pointer, since the dialog's callback may run after the
    // window is gone.
    showPresetNameDialog (text.title, text.prompt, text.initialText, [safeEditor] (int result, const juce::String& name)
    {
        if (auto* e = safeEditor.getComponent(); e != nullptr && ! e->destroying.load())
            e->presets.flows.handlePresetNameResult (result, name);
    });
}

void PresetFlows::showPresetNameDialog (const juce::String& title, const juce::String& prompt, const juce::String& initialText,
                                        std::function<void (int, const juce::String&)> onResult)
{
    using KovDialog::PresetNameContent;

    // Three stages: build the content, wire it to its host and close function, then read the typed
    // text out when it closes.
    kovRIX::ui::showEmbeddedDialog<PresetNameContent> (
        editor,
        [title, prompt, initialText] { return std::make_unique<PresetNameContent> (title, prompt, initialText); },
        [] (PresetNameContent* content, juce::Component* host, DialogCloseFunction close)
        {
            configurePresetNameDialog (content, host, std::move (close));
        },
        [onResult = std::move (onResult)] (PresetNameContent* content, DialogResult code)
        {
            // If the content is missing, the result code is still reported, with an empty name.
            if (onResult != nullptr)
                onResult (code, content != nullptr ? content->textEditor.getText() : juce::String());
        });
}

void PresetFlows::configurePresetNameDialog (KovDialog::PresetNameContent* content, juce::Component* host,
                                             DialogCloseFunction close)
{
    if (content == nullptr || host == nullptr)
        return;

    // Submitting from the field confirms, just like the confirm button.
    content->confirmButton.onClick = [close] { close (dialogConfirmed); };
    content->cancelButton.onClick = [close] { close (dialogCancelled); };
    content->onSubmit = [close] { close (dialogConfirmed); };

    // The host takes the content's dialog look-and-feel, set only when it differs.
    if (&host->getLookAndFeel() != &content->dialogLookAndFeel)
        host->setLookAndFeel (&content->dialogLookAndFeel);

    // The offered name is selected, so typing replaces it.
    auto& field = content->textEditor;
    field.setReadOnly (false);
    refocusPresetNameField (field);

    // Once more after the dialog's own opening steps, which may move the focus.
    juce::Component::SafePointer<juce::TextEditor> safeField (&field);
    juce::MessageManager::callAsync ([safeField]
    {
        if (auto* f = safeField.getComponent())
            refocusPresetNameField (*f);
    });
}

void PresetFlows::refocusPresetNameField (juce::TextEditor& field)
{
    // The field takes focus only when on screen; the caret and the selection are set either way.
    if (field.isShowing())
        field.grabKeyboardFocus();

    // Puts the caret at the start, then selects everything, so typing replaces the offered name.
    field.setCaretPosition (0);
    field.selectAll();
}

void PresetFlows::handlePresetNameResult (int result, const juce::String& text)
{
    if (editor.destroying.load())
        return;

    // Cancel, or any code other than confirm: nothing is saved, and the window only repaints.
    if (result != dialogConfirmed)
    {
        editor.repaint();
        return;
    }

    // Worked out once: the question, the read-only check and the write all concern this one file.
    const auto target = findSaveTarget (text);

    // A refused name or path gets its own message. Other refusals go through
    // saveUserPresetAndReload, which shows the matching failure.
    if (target.refusal.code == presetNameOrPathRefused)
    {
        showMessage (invalidPresetNameDialog());
        editor.repaint();
        return;
    }

    // An existing file needs a second confirmation. The target is copied into the callback, so a
    // yes writes exactly the file that was checked.
    if (target.isUsable() && target.file.existsAsFile())
    {
        const auto question = overwritePresetDialog (target.name);
        juce::Component::SafePointer<TrovanelloAudioProcessorEditor> safeEditor (&editor);
        kovRIX::ui::showConfirmDialog (editor, question.title, question.message, question.confirmText, question.cancelText,
                                       [safeEditor, target] (DialogResult answer)
                                       {
                                           if (auto* e = safeEditor.getComponent(); e != nullptr && ! e->destroying.load()
                                                                                    && answer == dialogConfirmed)
                                               e->presets.flows.saveUserPresetAndReload (target);
                                       });
        return;
    }

    saveUserPresetAndReload (target);
}

UserPresetTarget PresetFlows::findSaveTarget (const juce::String& typedName) const
{
    if (auto* manager = editor.presets.presetManager)
        return findUserPresetTarget (*manager, typedName);

    UserPresetTarget nowhere;   // no preset folders to save into
    nowhere.refusal = { presetParentFolderNotCreated, {} };
    return nowhere;
}

// Resolves a name to a target and saves it without asking about overwriting.
void PresetFlows::saveUserPresetAndReload (const juce::String& name)
{
    saveUserPresetAndReload (findSaveTarget (name));
}

void PresetFlows::saveUserPresetAndReload (const UserPresetTarget& target)
{
    if (editor.destroying.load())
        return;

    auto& presets = editor.presets;
    PresetSaveResult result;

    // Checks in order: the target's own refusal, a missing manager, then a write-protected file;
    // only after these does the write happen.
    if (! target.isUsable())
        result = target.refusal;
    else if (presets.presetManager == nullptr)
        result.code = presetParentFolderNotCreated;
    else if (isWriteProtectedPresetFile (target.file))
        result.code = presetWriteAccessDenied;   // the user's way of keeping it
    else
        result = saveUserPreset (*presets.presetManager, target);

    // Lists the folder again before loading, so the new key is in the list that the load and the
    // menu use.
    if (result.wasSaved())
    {
        presets.refreshPresetList();
        presets.loadPreset (target.key);
    }
    else if (const auto failure = presetSaveFailureDialog (result.code))
    {
        showMessage (*failure);
    }

    // Repaints whether the save worked, failed with a message, or failed with a code that has no
    // dialog.
    editor.repaint();
}

//==============================================================================
void PresetFlows::requestDeletePreset()
{
    if (! beginRequest())
        return;

    auto& presets = editor.presets;

    const auto key = presets.activeSlotKey();

    // Each case is posted so its dialog opens after the menu closes: no key, a factory key, or a
    // user key whose name goes into the question.
    if (key.isEmpty())
        post ([] (TrovanelloAudioProcessorEditor& e) { e.presets.flows.reportNoPresetSelected(); });
    else if (isFactoryPresetKey (key))
        post ([] (TrovanelloAudioProcessorEditor& e) { e.presets.flows.reportFactoryPresetProtected(); });
    else
        post ([name = presetNameOfKey (key), key] (TrovanelloAudioProcessorEditor& e) { e.presets.flows.confirmDeletePreset (name, key); });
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
    if (editor.destroying.load())
        return;

    const auto question = confirmDeletePresetDialog (name);
    // The key named in the question travels with the answer to deleteCurrentPreset.
    kovRIX::ui::showConfirmDialog (editor, question.title, question.message, question.confirmText, question.cancelText,
                                   [this, key] (DialogResult answer) { deleteCurrentPreset (answer, key); });
}

void PresetFlows::deleteCurrentPreset (int result, const juce::String& namedKey)
{
    if (editor.destroying.load())
        return;

    if (result != dialogConfirmed)
    {
        editor.repaint();
        return;
    }

    // Read from the processor, not the window's copy: a host restore behind the dialog may have
    // changed it since the last refresh.
    auto& comparison = editor.processor.comparison();
    const auto activeKeyNow = comparison.getSlotPresetPath (comparison.activeSlot());

    auto& presets = editor.presets;
    // The plan compares the key named in the question with the slot's current path.
    const auto plan = planPresetDeletion (presets.presetManager, namedKey, activeKeyNow);

    using Action = PresetDeletionPlan::Action;
    // nothingToDelete counts as success. removeFile succeeds only when the stored function reports
    // the file removed, and any other action counts as a failure.
    const bool deleted = plan.action == Action::nothingToDelete
                      || (plan.action == Action::removeFile && removePresetFile != nullptr && removePresetFile (plan.file));

    if (! deleted)
    {
        showMessage (deletePresetFailedDialog());
        return;
    }

    // After a deletion, the list is redone and the active slot loads the factory default.
    presets.refreshPresetList();
    presets.loadPreset (factoryDefaultPresetKey);
    editor.repaint();
}

#include "editor/CommandDispatch.h"

#include "editor/PluginEditor.h"

namespace
{
    constexpr float clickFlashLevel = 0.4f;
}

CommandDispatch::CommandDispatch (TrovanelloAudioProcessorEditor& e) : editor (e)
{
}

CommandDispatch::~CommandDispatch()
{
    stopListening();
}

void CommandDispatch::listenTo (juce::Button& button)
{
    button.addListener (this);
    listenedButtons.emplace_back (&button);
}

void CommandDispatch::stopListening()
{
    for (auto& button : listenedButtons)
        if (auto* b = button.getComponent())
            b->removeListener (this);

    listenedButtons.clear();
}

void CommandDispatch::addKeyListener()
{
    keyListener = std::make_unique<KovDialog::InfoKeyListener> (editor);
    editor.addKeyListener (keyListener.get());
}

void CommandDispatch::removeKeyListener()
{
    if (keyListener != nullptr)
        editor.removeKeyListener (keyListener.get());
    keyListener.reset();
}

KovDialog::ShortcutState CommandDispatch::shortcutState() const
{
    KovDialog::ShortcutState state;
    state.textEntryActive = editor.isTextEntryActive();
    state.shortcutsEnabled = editor.areShortcutsEnabled();
    state.dialogOpen = editor.isDialogOpen();
    state.deltaLatched = keyListener != nullptr && keyListener->isDeltaLatched();
    return state;
}

void CommandDispatch::buttonClicked (juce::Button* button)
{
    if (editor.destroying.load() || button == nullptr)
        return;

    auto& top = editor.topBar;
    auto& adv = editor.advanced;
    auto& info = editor.info;
    auto& actions = editor.actions;

    if (auto* bar = dynamic_cast<BarButton*> (button); bar != nullptr && bar != &top.presetDisplayButton)
        editor.overlays.flashClickedButton (*bar, clickFlashLevel);

    if (button == &top.expanderButton)              actions.advancedPanelClicked();
    else if (button == &adv.oversamplingButton)     actions.oversamplingClicked();
    else if (button == &adv.safeModeButton)         actions.safeLimiterClicked();
    else if (button == &adv.dualMonoButton)         actions.twoStateClicked (adv.dualMonoButton, "DualMono");
    else if (button == &adv.midSideButton)          actions.twoStateClicked (adv.midSideButton, "MSPostClip");
    else if (button == &adv.deltaButton)            actions.deltaClicked();
    else if (button == &top.slotAButton)            editor.ab.switchToSlot (0);
    else if (button == &top.slotBButton)            editor.ab.switchToSlot (1);
    else if (button == &top.previousPresetButton)   editor.presets.stepPreset (-1);
    else if (button == &top.nextPresetButton)       editor.presets.stepPreset (1);
    else if (button == &top.presetDisplayButton)    editor.presets.togglePresetMenu();
    else if (button == &info.manualButton)          actions.openManual();
    else if (button == &info.websiteButton)         actions.openWebsite();
    else if (button == &info.shortcutsButton)       actions.shortcutsClicked();
    else if (button == &info.infoButton)            actions.infoOpenerClicked();
    // "BYP" acts through its attachment.
}

void CommandDispatch::handleCommandMessage (int commandId)
{
    if (editor.destroying.load())
        return;

    const auto command = static_cast<EditorCommandId> (commandId);

    switch (command)
    {
        case EditorCommandId::toggleExpander:
        case EditorCommandId::switchAB:
        case EditorCommandId::toggleBypass:
        case EditorCommandId::copyAB:
        case EditorCommandId::showPresetMenu:
        case EditorCommandId::nextPreset:
        case EditorCommandId::previousPreset:
        case EditorCommandId::toggleDelta:
            break;
        default:
            return;   // not one of ours
    }

    if (! KovDialog::isCommandAllowedNow (command, shortcutState()))
        return;

    switch (command)
    {
        case EditorCommandId::toggleDelta:      editor.actions.toggleDelta(); break;
        case EditorCommandId::toggleExpander:   editor.actions.toggleExpander(); break;
        case EditorCommandId::switchAB:         editor.ab.switchToSlot (editor.processor.comparison().activeSlot() == 0 ? 1 : 0); break;
        case EditorCommandId::copyAB:           editor.ab.copyActiveSlotToOther(); break;
        case EditorCommandId::toggleBypass:     editor.actions.toggleBypass(); break;
        case EditorCommandId::showPresetMenu:   editor.presets.showPresetMenu(); break;
        case EditorCommandId::nextPreset:       buttonClicked (&editor.topBar.nextPresetButton); break;
        case EditorCommandId::previousPreset:   buttonClicked (&editor.topBar.previousPresetButton); break;
    }
}

bool CommandDispatch::keyPressed (const juce::KeyPress& key)
{
    if (editor.destroying.load())
        return false;

    if (! KovDialog::isTuningPanelKey (key, editor.isTextEntryActive()))
        return false;

    editor.tuning.toggleTuningPanel();
    return true;
}

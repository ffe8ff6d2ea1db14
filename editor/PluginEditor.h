#pragma once

#include "editor/ab/ABControls.h"
#include "editor/panels/AdvancedControls.h"
#include "editor/CommandDispatch.h"
#include "editor/EditorRefresh.h"
#include "editor/panels/InfoPanel.h"
#include "editor/face/MainFace.h"
#include "editor/MillisecondDeadline.h"
#include "editor/OverlayStack.h"
#include "editor/presets/PresetControls.h"
#include "editor/ProcessorDoors.h"
#include "editor/face/TopBar.h"
#include "editor/panels/TuningPanel.h"
#include "editor/WindowDoors.h"
#include "processor/PluginProcessor.h"
#include "ui/AaxAutomationEditor.h"
#include "ui/EmbeddedDialog.h"
#include "ui/EphemeralOverlay.h"
#include "ui/InfoKeyListener.h"
#include "ui/LookAndFeels.h"
#include "ui/WindowEventPump.h"
#include "ui/WindowFocusKeeper.h"

#include <atomic>
#include <memory>

// The plug-in window. It composes one object per concern (main face, top row, advanced panel,
// info panel, tuning panel, refresh, overlay stack, commands, A/B, presets), hands each one only
// the doors it uses and runs their construction and teardown steps in a fixed order; each object
// adds its components to the window or to its panel itself. The window itself writes only its
// backdrop (the background images, the mono background and the bypass dimmer), the layout and
// the stacking order.
class TrovanelloAudioProcessorEditor : public kovAaxAutomation::Editor,
                                       public KovDialog::ShortcutTarget,
                                       public kovRIX::ui::DialogOverlayOwner,
                                       public WindowOperations,
                                       public Backdrop
{
public:
    explicit TrovanelloAudioProcessorEditor (TrovanelloAudioProcessor& processor);
    ~TrovanelloAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    void handleCommandMessage (int commandId) override;
    void parentHierarchyChanged() override;
    void visibilityChanged() override;

    // Keyboard shortcuts.
    bool isTextEntryActive() override;
    bool areShortcutsEnabled() override;
    bool isDialogOpen() override;
    void runShortcutCommand (EditorCommandId command) override;

    // In-window dialogs: the window owns each host from show until remove.
    void showModalOverlay (std::unique_ptr<juce::Component> overlay) override;
    void removeModalOverlay (juce::Component* overlay) override;

    // What the parts may ask of the window.
    juce::Component& component() noexcept override { return *this; }
    bool isClosing() const noexcept override { return destroying.load(); }
    // Stacking order and the dimmer; hides the dimmer under a dialog.
    void updateLayoutAndVisibility() override;

    // The backdrop, for the refresh object.
    void showBypassDimmer (bool on, bool atOnce) override;
    void showMonoBackground (bool mono, bool atOnce) override;

    // Fades the mono background in and out behind every other child; never takes clicks.
    class MonoBackgroundLayer : public juce::Component,
                                private juce::Timer
    {
    public:
        MonoBackgroundLayer();
        ~MonoBackgroundLayer() override;
        void paint (juce::Graphics&) override;
        void timerCallback() override;

        void setImage (juce::Image newImage);
        void setOpacity (float v);
        void fadeTo (float target, int durationMs);

        float getOpacity() const noexcept { return opacity; }
        bool isFading() const noexcept { return isTimerRunning(); }

    private:
        juce::Image image;
        float opacity = 0.0f;
        float fadeFrom = 0.0f;
        float fadeTarget = 0.0f;
        juce::uint32 fadeStartMs = 0;
        int fadeDurationMs = 50;
    };

private:
    void loadBackgroundImages();
    void setUpBypassDimmer();
    void routeCommands();
    void takeFocusOnceShowing();

    // Only while this lives do fonts asked for by name use the embedded faces.
    ScopedEmbeddedFontsDefault embeddedFontsDefault;

    TrovanelloAudioProcessor& processor;
    std::atomic<bool> destroying { false };

    // The processor's doors the parts use, and the clock their deadlines read.
    ParameterDoor parameters;
    PluginFlags flags;
    WindowClock clock;

    EditorRefresh refresh;
    OverlayStack overlays;
    PresetControls presets;

    struct WindowImages;
    juce::SharedResourcePointer<WindowImages> windowImages;
    juce::Image backgroundImage;
    juce::Image monoBackgroundImage;
    MonoBackgroundLayer monoBackground;
    Kov1176LookAndFeel knobLookAndFeel;
    juce::ComponentAnimator animator;
    EphemeralOverlay bypassDimmer;

    MainFace mainFace;
    TopBar topBar;
    AdvancedControls advanced;
    InfoPanel info;
    TuningPanel tuning;

    ABControls ab;
    CommandDispatch commands;

    bool focusTaken = false;

    // Typed keys and clicks the display sent while something asked it a question reach the window.
    KovUI::WindowEventPump windowEventPump;

    // After any click in the window the keys reach it, however the window manager's focus
    // bounce ends.
    KovUI::WindowFocusKeeper windowFocusKeeper { *this };

    // Tests and benchmarks reach the parts through their seam (tests/editor/EditorTestSeam.h).
    friend struct EditorTestSeam;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrovanelloAudioProcessorEditor)
};

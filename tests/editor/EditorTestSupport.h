#pragma once

// Opens the plug-in window on a processor the way a host does, off screen unless a test shows
// it, and steps its refresh by hand: one poll of the 16 ms poller, one tick of the 100 ms timer.

#include "editor/PluginEditor.h"
#include "support/ProcessorHarness.h"
#include "ui/WidgetTestSupport.h"

#include <memory>

// The tests' one door into the window's insides: its parts, whose public functions are the doors
// the window itself uses; the parts' widgets, which only their own part writes; and the little
// state a test has to read or set directly.
struct EditorTestSeam
{
    using Editor = TrovanelloAudioProcessorEditor;

    // Every widget of the window, each written only by the part that owns it.
    struct Widgets
    {
        MainFaceWidgets& mainFace;
        TopBarWidgets& topBar;
        AdvancedControlsWidgets& advanced;
        InfoPanelWidgets& info;
        TuningPanelWidgets& tuning;
        EphemeralOverlay& clickFlashOverlay;
        EphemeralOverlay& bypassDimmer;
        Editor::MonoBackgroundLayer& monoBackground;
        juce::Image& backgroundImage;
    };

    // The parts by name, and the clock their deadlines read.
    struct Parts
    {
        ABControls& ab;
        AdvancedControls& advanced;
        WindowClock& clock;
        CommandDispatch& commands;
        InfoPanel& info;
        MainFace& mainFace;
        OverlayStack& overlays;
        PresetControls& presets;
        EditorRefresh& refresh;
        TopBar& topBar;
        TuningPanel& tuning;
    };

    // The preset controls' copies of the slots' keys, their list and their menu state.
    struct PresetState
    {
        PresetManager*& presetManager;
        std::array<juce::String, 2>& slotPresetKeys;
        std::vector<PresetListEntry>& presetList;
        bool& presetListLoaded;
        std::map<juce::String, bool>& expandedPresetGroups;
        juce::uint32& presetMenuReopenAfterMs;
        std::atomic<bool>& presetLoadInProgress;
    };

    static Widgets widgets (Editor& e)
    {
        return { e.mainFace, e.topBar, e.advanced, e.info, e.tuning, e.overlays.clickFlashOverlay, e.bypassDimmer,
                 e.monoBackground, e.backgroundImage };
    }

    static Parts parts (Editor& e)
    {
        return { e.ab, e.advanced, e.clock, e.commands, e.info, e.mainFace, e.overlays, e.presets, e.refresh, e.topBar, e.tuning };
    }

    // The refresh object's flags, as its listener raises them and its poll consumes them.
    static EditorRefresh::State& refreshState (Editor& e) { return e.refresh.state; }
    static kovRIX::rt::MessageThreadPoller& poller (Editor& e) { return e.refresh.messagePoller; }

    static PresetState presetState (Editor& e)
    {
        auto& p = e.presets;
        return { p.presetManager, p.slotPresetKeys, p.presetList, p.presetListLoaded, p.expandedPresetGroups, p.presetMenuReopenAfterMs,
                 p.presetLoadInProgress };
    }

    // The window's dialog hosts, oldest first.
    static const std::vector<std::unique_ptr<juce::Component>>& dialogStack (Editor& e) { return e.overlays.modalOverlays; }

    // Set first by the destructor; tests set it to check that every callback then does nothing.
    static std::atomic<bool>& destroying (Editor& e) { return e.destroying; }
};

namespace editortest
{
inline EditorTestSeam::Widgets widgets (TrovanelloAudioProcessorEditor& e) { return EditorTestSeam::widgets (e); }
inline EditorTestSeam::Parts parts (TrovanelloAudioProcessorEditor& e) { return EditorTestSeam::parts (e); }
inline EditorRefresh::State& refreshState (TrovanelloAudioProcessorEditor& e) { return EditorTestSeam::refreshState (e); }
inline kovRIX::rt::MessageThreadPoller& poller (TrovanelloAudioProcessorEditor& e) { return EditorTestSeam::poller (e); }
inline EditorTestSeam::PresetState presetState (TrovanelloAudioProcessorEditor& e) { return EditorTestSeam::presetState (e); }
inline std::atomic<bool>& destroyingFlag (TrovanelloAudioProcessorEditor& e) { return EditorTestSeam::destroying (e); }

using trovanello::test::ProcessorHarness;

// The processor made as the given wrapper would make it (AAX adds the automation shield).
inline std::unique_ptr<TrovanelloAudioProcessor> makeProcessor (juce::AudioProcessor::WrapperType type)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (type);
    auto p = std::make_unique<TrovanelloAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return p;
}

class EditorFixture
{
public:
    EditorFixture() = default;

    ~EditorFixture() { close(); }

    TrovanelloAudioProcessorEditor& open()
    {
        close();
        editor = std::make_unique<TrovanelloAudioProcessorEditor> (*harness);
        return *editor;
    }

    void close()
    {
        if (window != nullptr)
        {
            window->removeChildComponent (editor.get());
            window.reset();
        }
        editor.reset();
    }

    // Puts the window on the (virtual) screen, as a host's view would, and waits for it to map.
    void show()
    {
        window = std::make_unique<juce::Component>();
        window->setBounds (40, 40, editor->getWidth(), editor->getHeight());
        window->addAndMakeVisible (*editor);
        window->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window->setVisible (true);
        window->toFront (true);
        trovanello::test::pumpMessagesUntil ([this] { return editor->hasKeyboardFocus (true); }, 3000);
    }

    // One run of the 16 ms poll, when a flag asked for it.
    void poll() { EditorTestSeam::poller (*editor).timerCallback(); }
    // One tick of the 100 ms timer.
    void tick() { EditorTestSeam::parts (*editor).refresh.timerCallback(); }

    // Sets a parameter by its plain value from another thread, as host automation does.
    void setFromThread (const juce::String& id, float plainValue)
    {
        std::thread ([this, id, plainValue] { harness.setParameter (id, plainValue); }).join();
    }

    TrovanelloAudioProcessorEditor& operator*() const noexcept { return *editor; }
    TrovanelloAudioProcessorEditor* operator->() const noexcept { return editor.get(); }

    ProcessorHarness harness;
    std::unique_ptr<TrovanelloAudioProcessorEditor> editor;
    std::unique_ptr<juce::Component> window;
};

// The peer of a window on screen (`EditorFixture::show`), through which the platform delivers
// keys, clicks and focus changes.
inline juce::ComponentPeer& peerOf (EditorFixture& f)
{
    auto* peer = f.window != nullptr ? f.window->getPeer() : nullptr;
    jassert (peer != nullptr);
    return *peer;
}

// A plain full-window layer standing in for a dialog host.
struct PlainOverlay : public juce::Component
{
    explicit PlainOverlay (bool* deletedFlag = nullptr) : deleted (deletedFlag) { setWantsKeyboardFocus (true); }
    ~PlainOverlay() override { if (deleted != nullptr) *deleted = true; }
    bool* deleted;
};
}

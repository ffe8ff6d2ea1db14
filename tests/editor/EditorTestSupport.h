#pragma once

// Opens the plug-in window on a processor the way a host does, off screen unless a test shows
// it, and steps its refresh by hand: one poll of the 16 ms poller, one tick of the 100 ms timer.

#include "EditorTestSeam.h"
#include "support/ProcessorHarness.h"
#include "ui/WidgetTestSupport.h"

#include <memory>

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
        trovanello::test::pumpMessagesUntil ([this] { return editor->hasKeyboardFocus (true); });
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

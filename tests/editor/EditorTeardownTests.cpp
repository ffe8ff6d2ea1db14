#include "EditorTestSupport.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace editortest;

namespace
{
    // Host automation of "Drive" and "Bypass" from another thread for as long as it lives, once per
    // block of 64 samples at 48 kHz as a host's audio thread sets them, "Bypass" flipped on every
    // block. (A thread setting them without pause would post the window's parameter updates
    // faster than any message loop can take them, which no host does.)
    class AutomationThread
    {
    public:
        explicit AutomationThread (TrovanelloAudioProcessor& p)
            : thread ([this, &p]
              {
                  auto* drive = p.valueTreeState.getParameter ("Drive");
                  auto* bypass = p.valueTreeState.getParameter ("Bypass");
                  for (int i = 0; ! stop.load(); ++i)
                  {
                      drive->setValueNotifyingHost ((float) (i % 100) / 100.0f);
                      bypass->setValueNotifyingHost (i % 2 == 0 ? 1.0f : 0.0f);
                      std::this_thread::sleep_for (std::chrono::microseconds (1333));
                  }
              })
        {
        }

        ~AutomationThread()
        {
            stop.store (true);
            thread.join();
        }

    private:
        std::atomic<bool> stop { false };
        std::thread thread;
    };

    enum class OpenThing { nothing, overlay, callOutBox, inlineEntry, inputCapsule, nameDialog, count };
}

TEST (EditorTeardown, OpenAndCloseUnderAutomation)
{
    REQUIRE_DISPLAY();
    widgettest::ScopedDisplayLock displayLock;   // an inline entry takes the keyboard focus
    ProcessorHarness harness;
    AutomationThread automation (*harness);

    for (int round = 0; round < 3 * (int) OpenThing::count; ++round)
    {
        const auto thing = static_cast<OpenThing> (round % (int) OpenThing::count);
        juce::Component window;
        window.setSize (752, 480);
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);
        auto editor = std::make_unique<TrovanelloAudioProcessorEditor> (*harness);
        window.addAndMakeVisible (*editor);
        juce::Component content;
        content.setSize (40, 40);

        switch (thing)
        {
            case OpenThing::overlay:
                editor->showModalOverlay (std::make_unique<PlainOverlay>());
                break;
            case OpenThing::callOutBox:
            {
                auto* box = new juce::CallOutBox (content, widgets (*editor).topBar.slotAButton.getBounds(), editor.get());
                box->enterModalState (false, nullptr, true);
                parts (*editor).overlays.holdStateMenu (*box);
                break;
            }
            case OpenThing::inlineEntry:
                widgets (*editor).mainFace.driveKnob.mouseDoubleClick (
                    widgettest::mouseEvent (widgets (*editor).mainFace.driveKnob, { 64.0f, 64.0f }, widgettest::leftButton(), 2));
                break;
            case OpenThing::inputCapsule:
                widgets (*editor).mainFace.inputKnob.mouseDoubleClick (
                    widgettest::mouseEvent (widgets (*editor).mainFace.inputKnob, { 20.0f, 20.0f }, widgettest::leftButton(), 2));
                break;
            case OpenThing::nameDialog:
                parts (*editor).presets.flows().showSavePresetDialog();
                break;
            case OpenThing::nothing:
            case OpenThing::count:
                break;
        }

        trovanello::test::pumpMessages (30);   // polls and timers run against the automation
        editor.reset();
        trovanello::test::pumpMessages (10);   // anything left behind would run now
    }
}

TEST (EditorTeardown, ClosingOneWindowLetsTheOthersFadeFinish)
{
    ProcessorHarness first, second;
    second->setUiAdvPanelOpen (false);
    auto a = std::make_unique<TrovanelloAudioProcessorEditor> (*first);
    auto b = std::make_unique<TrovanelloAudioProcessorEditor> (*second);
    a->setVisible (true);
    b->setVisible (true);

    // The other window's panel fades in on the shared desktop animator.
    b->handleCommandMessage ((int) EditorCommandId::toggleExpander);
    auto& panel = widgets (*b).advanced.advancedPanel;
    ASSERT_TRUE (panel.isVisible());
    ASSERT_TRUE (juce::Desktop::getInstance().getAnimator().isAnimating (&panel));

    a.reset();
    EXPECT_TRUE (juce::Desktop::getInstance().getAnimator().isAnimating (&panel));
    EXPECT_TRUE (trovanello::test::pumpMessagesUntil ([&] { return panel.getAlpha() >= 1.0f; }));
}

// Closing "+" fades the panel out through a proxy image on the shared animator and lays the
// window out again 220 ms later; closing the window in between must leave neither behind.
TEST (EditorTeardown, ClosingWhileTheAdvancedPanelFadesOut)
{
    REQUIRE_DISPLAY();   // the proxy fade runs only for a panel that is showing
    widgettest::ScopedDisplayLock displayLock;   // the window on screen takes the keyboard focus
    ProcessorHarness harness;
    harness->setUiAdvPanelOpen (true);
    auto& animator = juce::Desktop::getInstance().getAnimator();

    juce::Component window;
    window.setSize (752, 480);
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);
    auto editor = std::make_unique<TrovanelloAudioProcessorEditor> (*harness);
    window.addAndMakeVisible (*editor);
    auto& panel = widgets (*editor).advanced.advancedPanel;
    ASSERT_TRUE (panel.isShowing());

    const int childrenBefore = editor->getNumChildComponents();
    widgets (*editor).topBar.expanderButton.triggerClick();
    ASSERT_TRUE (trovanello::test::pumpMessagesUntil ([&] { return animator.isAnimating (&panel); }));
    EXPECT_FALSE (panel.isVisible()) << "the panel itself is hidden at once";
    EXPECT_GT (editor->getNumChildComponents(), childrenBefore) << "the proxy stands in for it";

    editor.reset();
    EXPECT_FALSE (animator.isAnimating());
    EXPECT_EQ (window.getNumChildComponents(), 0);
    trovanello::test::pumpMessages (400);   // the 220 ms relayout would run now
    EXPECT_FALSE (harness->getUiAdvPanelOpen());
}

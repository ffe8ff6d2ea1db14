#include "EditorTestSupport.h"

#include <random>
#include <thread>

using namespace editortest;

// The window's parameter listener runs on whatever thread automates; it may only touch atomics.
// Built into the ThreadSanitizer stress binary as well: windows open and close off screen while
// a host thread automates every tracked parameter and the message thread polls.
TEST (EditorListenerStress, AutomationWhileWindowsOpenPollAndClose)
{
    ProcessorHarness harness;
    auto& p = *harness;
    std::atomic<bool> stop { false };

    std::thread automation ([&] {
        std::mt19937 rng (7);
        std::uniform_int_distribution<size_t> which (0, TrackedParameterIds.size() - 1);
        std::uniform_real_distribution<float> value (0.0f, 1.0f);

        while (! stop.load())
        {
            if (auto* parameter = p.valueTreeState.getParameter (TrackedParameterIds[which (rng)]))
                parameter->setValueNotifyingHost (value (rng));
            std::this_thread::sleep_for (std::chrono::microseconds (100));
        }
    });

    for (int round = 0; round < 8; ++round)
    {
        auto editor = std::make_unique<TrovanelloAudioProcessorEditor> (p);
        for (int i = 0; i < 20; ++i)
        {
            poller (*editor).timerCallback();
            parts (*editor).refresh.timerCallback();
            trovanello::test::pumpMessages (2);
        }
        editor.reset();
    }

    stop.store (true);
    automation.join();

    // Quiet again: a fresh window shows the live values.
    auto editor = std::make_unique<TrovanelloAudioProcessorEditor> (p);
    const int mode = (int) p.valueTreeState.getRawParameterValue ("SafeLimiterMode")->load();
    EXPECT_EQ ((int) widgets (*editor).advanced.safeModeButton.getProperties()["modeIndex"], mode);
}

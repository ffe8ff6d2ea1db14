#include <gtest/gtest.h>

#include "HostedPlugin.h"
#include "support/XKeyboard.h"
#include "ui/WidgetTestSupport.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iostream>
#include <thread>

using trovanello::test::HostedPlugin;
using trovanello::test::XKeyboard;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 32;
constexpr int kSteps = 50;
constexpr float kPeak = 1.4f;   // hot: about +3 dBFS into Drive 100

// The input is a function of the sample index, so the dry signal at any delay can be recomputed.
float inputSample (int channel, std::int64_t n)
{
    if (n < 0)
        return 0.0f;
    const auto hz = channel == 0 ? 110.0 : 173.0;
    return (float) (kPeak * std::sin (2.0 * 3.14159265358979323846 * hz * (double) n / kRate));
}

void pumpUntil (const std::function<bool()>& done, int deadlineMs = 10000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) deadlineMs;
    while (! done() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
}

// The host's audio thread: hot sines in, blocks back to back, and for each measuring window the
// largest difference between the output and the input delayed by the reported latency.
class AudioRun
{
public:
    explicit AudioRun (juce::AudioPluginInstance& p) : plugin (p)
    {
        for (auto& w : worst)
            w.store (0.0f);
        thread = std::thread ([this] { run(); });
    }

    ~AudioRun() { stop(); }

    void stop()
    {
        running.store (false);
        if (thread.joinable())
            thread.join();
    }

    // Windows 0..kSteps; any other number measures nothing.
    void measure (int window, int latencySamples)
    {
        latency.store (latencySamples);
        currentWindow.store (window);
    }

    std::int64_t blocksDone() const { return blocks.load(); }
    float worstIn (int window) const { return worst[(size_t) window].load(); }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, kBlock);
        juce::MidiBuffer midi;
        std::int64_t n = 0;

        while (running.load())
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < kBlock; ++i)
                    buffer.setSample (ch, i, inputSample (ch, n + i));

            plugin.processBlock (buffer, midi);

            const auto window = currentWindow.load();
            if (window >= 0 && window <= kSteps)
            {
                const auto delay = latency.load();
                auto largest = worst[(size_t) window].load();
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < kBlock; ++i)
                        largest = std::max (largest, std::abs (buffer.getSample (ch, i) - inputSample (ch, n + i - delay)));
                worst[(size_t) window].store (largest);
            }

            n += kBlock;
            blocks.fetch_add (1);
            std::this_thread::yield();
        }
    }

    juce::AudioPluginInstance& plugin;
    std::atomic<bool> running { true };
    std::atomic<int> currentWindow { -1 }, latency { 0 };
    std::atomic<std::int64_t> blocks { 0 };
    std::array<std::atomic<float>, kSteps + 1> worst;
    std::thread thread;
};

// Counts what the host is told of: changes of the plug-in's own "Bypass", and of anything else
// (the sign that a preset went live).
struct HostHears : public juce::AudioProcessorParameter::Listener
{
    HostHears (juce::AudioPluginInstance& p, juce::AudioProcessorParameter& ownBypass) : plugin (p), bypass (ownBypass)
    {
        for (auto* parameter : plugin.getParameters())
            parameter->addListener (this);
    }

    ~HostHears() override
    {
        for (auto* parameter : plugin.getParameters())
            parameter->removeListener (this);
    }

    void parameterValueChanged (int index, float) override
    {
        if (index == bypass.getParameterIndex())
            bypassChanges.fetch_add (1);
        else
            otherChanges.fetch_add (1);
    }

    void parameterGestureChanged (int, bool) override {}

    juce::AudioPluginInstance& plugin;
    juce::AudioProcessorParameter& bypass;
    std::atomic<int> bypassChanges { 0 }, otherChanges { 0 };
};

juce::String presetText (int clipMode, float ceiling, bool bypassOn)
{
    return juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<TROVANELLOParams>\n")
         + "  <PARAM id=\"Bypass\" value=\"" + (bypassOn ? "1.0" : "0.0") + "\"/>\n"
         + "  <PARAM id=\"Oversampling\" value=\"1.0\"/>\n"
         + "  <PARAM id=\"Ceiling\" value=\"" + juce::String (ceiling, 1) + "\"/>\n"
         + "  <PARAM id=\"Drive\" value=\"100.0\"/>\n"
         + "  <PARAM id=\"ClipMode\" value=\"" + juce::String (clipMode) + ".0\"/>\n"
         + "</TROVANELLOParams>\n";
}

// The plug-in's preset folders hold only presets that share one oversampling choice, so the
// reported latency, and with it the bypassed output, stays the same from step to step; four of
// them switch "Bypass" off in their files, one on. The next instance installs the factory presets
// again; the user presets go with this object.
struct SteppedPresets
{
    SteppedPresets()
    {
        root.getChildFile ("Factory").deleteRecursively();
        user.createDirectory();

        for (int i = 0; i < 5; ++i)
            user.getChildFile ("Hot " + juce::String (i + 1) + ".kov")
                .replaceWithText (presetText (i, i % 2 == 0 ? -1.0f : -6.0f, i == 2));
    }

    ~SteppedPresets()
    {
        for (const auto& file : user.findChildFiles (juce::File::findFiles, false, "Hot *.kov"))
            file.deleteFile();
    }

    const juce::File root = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                                .getChildFile ("kovRIX/TROVANELLO/Presets");
    const juce::File user = root.getChildFile ("User");
};
} // namespace

// The window's preset step on a bypassed track, as a host runs it: the audio thread plays hot
// sines at block 32 while shift+Right and shift+Left reach the plug-in's own window. Every step
// leaves the output the input delayed by the reported latency, and the host never hears of a
// change of "Bypass".
TEST (HostPresetStep, BypassedStepsStayDryAndTheHostHearsOfNoBypassChange)
{
    REQUIRE_DISPLAY();
    const widgettest::ScopedDisplayLock displayLock;

    XKeyboard keyboard;
    ASSERT_TRUE (keyboard.isUsable()) << "needs libX11, libXtst and a display";

    HostedPlugin plugin (kRate, kBlock);
    ASSERT_NE (plugin.instance, nullptr) << plugin.error;
    auto& p = *plugin.instance;

    juce::AudioProcessorParameter* ownBypass = nullptr;
    for (auto* parameter : p.getParameters())
        if (parameter != p.getBypassParameter() && parameter->getName (64) == "Bypass")
            ownBypass = parameter;
    ASSERT_NE (ownBypass, nullptr);

    // The instance has installed its factory presets by now; the window lists the folders afresh
    // and its first load takes the first of these presets.
    const SteppedPresets presets;

    std::unique_ptr<juce::AudioProcessorEditor> window (p.createEditorIfNeeded());
    ASSERT_NE (window, nullptr);
    window->addToDesktop (0);
    window->setVisible (true);

    p.prepareToPlay (kRate, kBlock);
    ownBypass->setValueNotifyingHost (1.0f);

    HostHears host (p, *ownBypass);
    AudioRun audio (p);
    const auto waitForBlocks = [&] (std::int64_t count)
    {
        const auto target = audio.blocksDone() + count;
        pumpUntil ([&] { return audio.blocksDone() >= target; });
    };

    // The chosen oversampling reports its latency; then the bypass settles (a 30 ms fade).
    pumpUntil ([&] { return p.getLatencySamples() > 0; });
    ASSERT_GT (p.getLatencySamples(), 0);
    waitForBlocks ((std::int64_t) (0.2 * kRate / kBlock));
    const auto latency = p.getLatencySamples();

    host.bypassChanges.store (0);
    audio.measure (0, latency);
    waitForBlocks ((std::int64_t) (0.1 * kRate / kBlock));

    ASSERT_NE (window->getPeer(), nullptr);
    const auto pluginWindow = keyboard.innermostWindow ((unsigned long) (juce::pointer_sized_uint) window->getPeer()->getNativeHandle());
    ASSERT_TRUE (keyboard.focus (pluginWindow));

    for (int step = 1; step <= kSteps; ++step)
    {
        audio.measure (step, latency);
        const auto loadsBefore = host.otherChanges.load();

        keyboard.pressWithShift (step % 5 == 0 ? XKeyboard::left : XKeyboard::right);
        pumpUntil ([&] { return host.otherChanges.load() > loadsBefore; });
        ASSERT_GT (host.otherChanges.load(), loadsBefore) << "step " << step << " loaded no preset";

        // Longer than the bypass fade both ways, in audio time.
        waitForBlocks ((std::int64_t) (0.1 * kRate / kBlock));
    }

    audio.measure (-1, latency);
    audio.stop();

    // Below -100 dB re the input peak counts as dry.
    const auto dryLimit = kPeak * 1.0e-5f;
    EXPECT_LE (audio.worstIn (0), dryLimit) << "not settled before the first step";

    const auto dB = [] (float level) { return juce::Decibels::gainToDecibels (level / kPeak, -200.0f); };
    int leakingSteps = 0;
    float worstLeak = 0.0f, mildestLeak = kPeak;
    for (int step = 1; step <= kSteps; ++step)
    {
        const auto leak = audio.worstIn (step);
        worstLeak = std::max (worstLeak, leak);
        if (leak > dryLimit)
        {
            ++leakingSteps;
            mildestLeak = std::min (mildestLeak, leak);
            ADD_FAILURE() << "step " << step << ": non-dry part " << dB (leak) << " dB re the input peak";
        }
    }

    const auto bypassChanges = host.bypassChanges.load();
    std::cout << "[ figures  ] " << leakingSteps << " of " << kSteps << " steps let processed audio through";
    if (leakingSteps > 0)
        std::cout << " (non-dry part " << dB (mildestLeak) << " to " << dB (worstLeak) << " dB re the input peak)";
    std::cout << "; largest difference from the delayed input " << dB (worstLeak) << " dB; " << bypassChanges
              << " Bypass changes told to the host (" << (double) bypassChanges / kSteps << " per step)" << std::endl;

    EXPECT_EQ (bypassChanges, 0);
    EXPECT_EQ (ownBypass->getValue(), 1.0f);

    window.reset();
    p.releaseResources();
}

#include <gtest/gtest.h>

#include "HostedPlugin.h"
#include "ui/WidgetTestSupport.h"

#include <algorithm>
#include <cmath>
#include <vector>

using trovanello::test::HostedPlugin;

namespace
{
constexpr int kBlock = 256;
const char* const kChoiceNames[] = { "ZERO", "HQ", "ULTRA" };

// A hosted instance at one rate and oversampling choice, with the output 12 dB down so that the
// processed signal and the bypassed one differ and a crossfade between them shows.
struct HostedRun
{
    HostedRun (double sampleRate, int choice) : plugin (sampleRate, kBlock), rate (sampleRate)
    {
        if (plugin.instance == nullptr)
            return;

        auto& p = *plugin.instance;

        // An open plug-in window hands the host's run loop to the plug-in, which then reports its
        // latency on this (the host's message) thread, as in a DAW; without one, the framework's
        // Linux wrapper reports from a thread of its own, which the framework's host refuses.
        window.reset (p.createEditorIfNeeded());
        if (window != nullptr)
        {
            window->addToDesktop (0);
            window->setVisible (true);
        }

        // A fresh instance loads its default preset shortly after it is first prepared.
        p.prepareToPlay (rate, kBlock);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);

        // The values reach the plug-in with the next block; it reads "Oversampling" when it is
        // prepared, so prepare again afterwards, as a host restoring a session does.
        setPlain ("Oversampling", kChoiceNames[choice]);
        setPlain ("Out", "-12");
        juce::AudioBuffer<float> silence (2, kBlock);
        silence.clear();
        p.processBlock (silence, midi);
        p.releaseResources();
        p.prepareToPlay (rate, kBlock);
    }

    ~HostedRun()
    {
        window.reset();
        if (plugin.instance != nullptr)
            plugin.instance->releaseResources();
    }

    void setPlain (const char* name, const char* text)
    {
        auto* parameter = plugin.byName (name);
        ASSERT_NE (parameter, nullptr) << name;
        parameter->setValueNotifyingHost (parameter->getValueForText (text));
    }

    // Processes the signal in host blocks; the wrapper's own bypass is on for the samples in
    // [bypassFrom, bypassTo), switched through the host interface at block starts.
    std::vector<float> process (const std::vector<float>& input, int bypassFrom, int bypassTo)
    {
        auto* hostBypass = plugin.instance->getBypassParameter();
        std::vector<float> left (input), right (input);

        for (int start = 0; start < (int) input.size(); start += kBlock)
        {
            if (start == bypassFrom)
                hostBypass->setValueNotifyingHost (1.0f);
            if (start == bypassTo)
                hostBypass->setValueNotifyingHost (0.0f);

            const auto n = std::min (kBlock, (int) input.size() - start);
            float* channels[] = { left.data() + start, right.data() + start };
            juce::AudioBuffer<float> block (channels, 2, n);
            plugin.instance->processBlock (block, midi);
        }

        EXPECT_EQ (left, right);
        return left;
    }

    HostedPlugin plugin;
    double rate;
    juce::MidiBuffer midi;
    std::unique_ptr<juce::AudioProcessorEditor> window;
};

float largestStep (const std::vector<float>& v, int begin, int end)
{
    float step = 0.0f;
    for (int i = std::max (begin, 1); i < end; ++i)
        step = std::max (step, std::abs (v[(size_t) i] - v[(size_t) i - 1]));
    return step;
}
} // namespace

// The host's bypass button gives what the plug-in's own "Bypass" gives: the input delayed by the
// reported latency (the host delays the track by it either way), crossfaded over 30 ms both ways.
TEST (HostBypass, InputDelayedByTheReportedLatencyWithA30MillisecondCrossfade)
{
    REQUIRE_DISPLAY();
    const widgettest::ScopedDisplayLock displayLock;

    for (const double rate : { 44100.0, 96000.0 })
        for (const int choice : { 0, 1, 2 })
        {
            const auto what = ::testing::Message() << kChoiceNames[choice] << " at " << rate;
            HostedRun bypassed (rate, choice), reference (rate, choice);
            ASSERT_NE (bypassed.plugin.instance, nullptr) << bypassed.plugin.error;
            ASSERT_NE (reference.plugin.instance, nullptr) << reference.plugin.error;

            const auto latency = bypassed.plugin.instance->getLatencySamples();
            EXPECT_EQ (latency == 0, choice == 0) << what;
            ASSERT_EQ (reference.plugin.instance->getLatencySamples(), latency) << what;

            // A linear ramp reaches its end exactly on its last step.
            const auto fade = (int) std::floor (0.03 * rate);
            const int engage = kBlock * (int) (0.2 * rate / kBlock), release = kBlock * (int) (0.6 * rate / kBlock);
            const auto length = (int) rate;

            std::vector<float> input ((size_t) length);
            for (int i = 0; i < length; ++i)
                input[(size_t) i] = (float) (0.5 * std::sin (2.0 * 3.14159265358979323846 * 150.0 * i / rate));

            const auto out = bypassed.process (input, engage, release);
            const auto processed = reference.process (input, length, length);
            const auto aligned = [&] (int i) { return i >= latency ? input[(size_t) (i - latency)] : 0.0f; };

            for (int i = 0; i < engage; ++i)
                ASSERT_EQ (out[(size_t) i], processed[(size_t) i]) << what << " before engaging, at " << i;
            for (int i = engage + fade; i < release; ++i)
                ASSERT_EQ (out[(size_t) i], aligned (i)) << what << " bypassed, at " << i;
            for (int i = release + fade; i < length; ++i)
                ASSERT_EQ (out[(size_t) i], processed[(size_t) i]) << what << " after releasing, at " << i;

            // Within each fade the output is (1 - w) bypassed + w processed, w moving linearly.
            for (const auto& [from, towardsProcessed] : { std::pair { engage, false }, std::pair { release, true } })
            {
                for (int k = 0; k < fade; ++k)
                {
                    const auto i = from + k;
                    const auto difference = processed[(size_t) i] - aligned (i);
                    if (std::abs (difference) < 0.05f)
                        continue;
                    const auto w = (out[(size_t) i] - aligned (i)) / difference;
                    const auto step = (float) (k + 1) / (float) fade;
                    ASSERT_NEAR (w, towardsProcessed ? step : 1.0f - step, 2.0e-3f) << what << " fade from " << from
                                                                                      << ", step " << k;
                }

                const auto ownStep = std::max (largestStep (processed, from - fade, from + 2 * fade),
                                               largestStep (input, 0, (int) rate / 10));
                EXPECT_LE (largestStep (out, from - 10, from + fade + 10), ownStep * 1.02f) << what;
            }

            // The plug-in's own "Bypass" never moved, and the saved state (its value, the A/B slots
            // and their dirty marks) is that of an instance whose host never bypassed it.
            EXPECT_EQ (bypassed.plugin.byName ("Bypass")->getValue(), 0.0f) << what;
            juce::MemoryBlock bypassedState, referenceState;
            bypassed.plugin.instance->getStateInformation (bypassedState);
            reference.plugin.instance->getStateInformation (referenceState);
            EXPECT_EQ (bypassedState, referenceState) << what;
        }
}

#include <gtest/gtest.h>

#include "HostedPlugin.h"

#include <cmath>
#include <limits>

using trovanello::test::HostedPlugin;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

struct Parameter
{
    const char* name;
    const char* id;
    float start; // normalised, away from the default
};

// "Oversampling" stays out of the audio cases: a change of its choice changes the latency, which
// a host without the plug-in's window does not follow.
const Parameter parameters[] = {
    { "In", "Input", 0.4f }, { "Out", "Output", 0.6f }, { "Mid", "MidVolume", 0.55f }, { "Side", "SideVolume", 0.52f },
    { "Ceiling", "Ceiling", 0.9f }, { "Drive", "Drive", 0.4f }, { "HPF", "OutputHPF", 0.4f }, { "LPF", "OutputLPF", 0.4f },
    { "M/S Positioning", "MSPostClip", 1.0f }, { "Limiter Mode", "SafeLimiterMode", 1.0f },
    { "Mode", "ClipMode", 4.0f / 9.0f }, { "Channel Mode (ignored in mono)", "DualMono", 0.0f }, { "Bypass", "Bypass", 0.0f },
};

class Transport : public juce::AudioPlayHead
{
public:
    bool playing = false;
    juce::int64 position = 0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (playing);
        info.setTimeInSamples (position);
        return info;
    }
};

// A hosted instance fed two sines (different on the left and the right, so that mid and side
// both carry signal), every parameter set away from its default.
struct HostedRun
{
    explicit HostedRun (bool playing) : plugin (kRate, kBlock)
    {
        if (plugin.instance == nullptr)
            return;

        transport.playing = playing;
        plugin.instance->setPlayHead (&transport);
        plugin.instance->prepareToPlay (kRate, kBlock);
        // Set after the default preset, which would otherwise replace them when it lands.
        defaultPresetLoaded = plugin.waitForDefaultPreset();

        for (const auto& p : parameters)
            plugin.byName (p.name)->setValue (p.start);
        process (16);
    }

    ~HostedRun()
    {
        if (plugin.instance != nullptr)
        {
            plugin.instance->releaseResources();
            plugin.instance->setPlayHead (nullptr);
        }
    }

    // Level in dB of the output of the last blocks processed.
    float process (int blocks)
    {
        double sum = 0.0;
        const int measured = std::min (blocks, 4);

        for (int b = 0; b < blocks; ++b)
        {
            juce::AudioBuffer<float> buffer (2, kBlock);
            for (int i = 0; i < kBlock; ++i)
            {
                const auto t = (double) (transport.position + i) / kRate;
                buffer.setSample (0, i, (float) (0.25 * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * t)));
                buffer.setSample (1, i, (float) (0.25 * std::sin (2.0 * juce::MathConstants<double>::pi * 1500.0 * t)));
            }
            plugin.instance->processBlock (buffer, midi);
            transport.position += kBlock;

            if (b >= blocks - measured)
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < kBlock; ++i)
                        sum += juce::square ((double) buffer.getSample (c, i));
        }

        const auto rms = std::sqrt (sum / (2.0 * measured * kBlock));
        return (float) (20.0 * std::log10 (std::max (rms, 1.0e-10)));
    }

    // The plug-in's own value of a parameter, as its saved state (the live slot) holds it: the
    // host keeps the component's state, which holds the plug-in's, which holds the slots.
    float savedValue (const juce::String& id) const
    {
        const auto unwrap = [] (const juce::MemoryBlock& block) {
            return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        };
        const auto child = [] (const juce::XmlElement* xml, const juce::String& name) {
            juce::MemoryBlock block;
            if (auto* text = xml != nullptr ? xml->getChildByName (name) : nullptr)
                block.fromBase64Encoding (text->getAllSubText());
            return block;
        };

        const auto state = plugin.pluginStateXml();
        if (state == nullptr)
            return kNaN;

        // No slot holds "Bypass": the state keeps it once, beside them.
        if (id == "Bypass")
            return (float) state->getIntAttribute ("globalBypassOn", -1);

        if (const auto slot = unwrap (child (state.get(), state->getIntAttribute ("isStateA") != 0 ? "STATE_A" : "STATE_B")))
            for (auto* entry : slot->getChildIterator())
                if (entry->getStringAttribute ("id") == id)
                    return (float) entry->getDoubleAttribute ("value");
        return kNaN;
    }

    HostedPlugin plugin;
    Transport transport;
    juce::MidiBuffer midi;
    bool defaultPresetLoaded = false;
};
} // namespace

// setValue on a hosted parameter is what a host does: the controller's setParamNormalized at
// once, and the value again in the next process call's parameter changes. While the transport
// runs, the framework's controller leaves the value to the process call. While it stands, the
// framework's controller clamps an infinity to the range end before the plug-in sees it (as the
// VST3 SDK's own parameters do), so there only NaN is left for the plug-in to refuse.
TEST (HostNonFiniteValues, LeaveEveryParameterAndTheOutputLevelAsTheyWere)
{
    struct Case
    {
        bool playing;
        float value;
    };
    const Case cases[] = { { false, kNaN }, { true, kNaN }, { true, kInfinity }, { true, -kInfinity } };

    for (const auto& c : cases)
    {
        HostedRun run (c.playing);
        ASSERT_NE (run.plugin.instance, nullptr) << run.plugin.error;
        ASSERT_TRUE (run.defaultPresetLoaded);

        for (const auto& p : parameters)
        {
            const auto what = ::testing::Message() << p.name << " sent " << c.value << (c.playing ? " playing" : " stopped");
            auto* parameter = run.plugin.byName (p.name);
            ASSERT_NE (parameter, nullptr) << p.name;

            const auto before = run.process (8);
            const auto saved = run.savedValue (p.id);
            ASSERT_TRUE (std::isfinite (saved)) << what;

            parameter->setValue (c.value);
            const auto after = run.process (8);

            EXPECT_NEAR (after, before, 1.0f) << what;
            EXPECT_EQ (run.savedValue (p.id), saved) << what;

            parameter->setValue (p.start);
            run.process (8);
        }
    }
}

// A host that turns a user's text into a value and sends it: a text that names no finite number
// gives the parameter's current value, for choices and switches too.
TEST (HostNonFiniteValues, TextsNamingNoFiniteNumberGiveTheCurrentValue)
{
    HostedPlugin plugin;
    ASSERT_NE (plugin.instance, nullptr) << plugin.error;

    struct Start
    {
        const char* name;
        float normalised;
    };
    const Start starts[] = {
        { "Bypass", 1.0f }, { "In", 0.4f }, { "Out", 0.6f }, { "Mid", 0.4f }, { "Side", 0.6f },
        { "M/S Positioning", 1.0f }, { "Limiter Mode", 1.0f }, { "Oversampling", 0.5f }, { "Ceiling", 0.4f },
        { "Drive", 0.4f }, { "Mode", 4.0f / 9.0f }, { "Channel Mode (ignored in mono)", 1.0f }, { "HPF", 0.4f },
        { "LPF", 0.4f },
    };

    for (const auto& [name, normalised] : starts)
    {
        auto* parameter = plugin.byName (name);
        ASSERT_NE (parameter, nullptr) << name;
        parameter->setValue (normalised);

        for (auto* text : { "nan", "inf", "-inf", "1e999" })
            EXPECT_NEAR (parameter->getValueForText (text), normalised, 1.0e-5f) << name << " '" << text << "'";
    }
}

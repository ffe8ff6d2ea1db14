#include <gtest/gtest.h>

#include "processor/ParameterLayout.h"
#include "support/ProcessorHarness.h"

#include <cmath>
#include <limits>

using trovanello::test::ProcessorHarness;

namespace
{
struct TextCase
{
    const char* id;
    float normalised;
    const char* text;
};

struct ParseCase
{
    const char* id;
    const char* text;
    float plain;
};
} // namespace

TEST (ParameterLayout, GroupsIdentifiersAndHostOrder)
{
    ProcessorHarness harness;
    const auto& tree = harness->getParameterTree();

    const auto groups = tree.getSubgroups (false);
    ASSERT_EQ (groups.size(), 4);
    const char* expected[][2] = { { "general", "General" }, { "advanced", "Advanced" },
                                  { "clipping", "Clipping" }, { "eq", "EQ" } };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (groups[i]->getID(), expected[i][0]);
        EXPECT_EQ (groups[i]->getName(), expected[i][1]);
        EXPECT_EQ (groups[i]->getSeparator(), "/");
    }

    const auto parameters = harness->getParameters();
    ASSERT_EQ (parameters.size(), 14);
    for (int i = 0; i < 14; ++i)
    {
        auto* withId = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->getParameterID(), HostParameterIds[(size_t) i]);
        EXPECT_EQ (withId->getVersionHint(), 0);
        EXPECT_EQ (withId->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_FALSE (withId->isMetaParameter());
        EXPECT_EQ (withId->isAutomatable(), withId->getParameterID() != "Oversampling");
    }
}

TEST (ParameterLayout, DefaultsAsNormalisedValues)
{
    ProcessorHarness harness;
    const std::pair<const char*, float> defaults[] = {
        { "Bypass", 0.0f }, { "Input", 0.5f }, { "Output", 0.5f }, { "MidVolume", 0.5f }, { "SideVolume", 0.5f },
        { "MSPostClip", 0.0f }, { "SafeLimiterMode", 0.5f }, { "Oversampling", 0.0f }, { "Ceiling", 1.0f },
        { "Drive", 0.0f }, { "ClipMode", 0.0f }, { "DualMono", 0.0f }, { "OutputHPF", 0.0f }, { "OutputLPF", 1.0f }
    };
    for (const auto& [id, value] : defaults)
    {
        EXPECT_FLOAT_EQ (harness.parameter (id).getDefaultValue(), value) << id;
        EXPECT_FLOAT_EQ (harness.parameter (id).getValue(), value) << id;
    }
}

TEST (ParameterLayout, ValueTextsAtRangeEnds)
{
    ProcessorHarness harness;
    const TextCase cases[] = {
        { "Input", 0.0f, "-24.00 dB" }, { "Input", 0.5f, "0.00 dB" }, { "Input", 1.0f, "24.00 dB" },
        { "Output", 0.0f, "-24.00 dB" }, { "Output", 1.0f, "24.00 dB" },
        { "Ceiling", 0.0f, "-48.00 dB" }, { "Ceiling", 0.5f, "-12.00 dB" }, { "Ceiling", 1.0f, "0.00 dB" },
        { "MidVolume", 0.0f, "Off" }, { "MidVolume", 0.0025f, "Off" }, { "MidVolume", 0.005f, "-60.00 dB" },
        { "MidVolume", 0.5f, "0.00 dB" }, { "MidVolume", 0.75f, "6.00 dB" }, { "MidVolume", 1.0f, "12.00 dB" },
        { "SideVolume", 0.0f, "Off" },
        { "OutputHPF", 0.0f, "Off" }, { "OutputHPF", 0.005f, "5 Hz" }, { "OutputHPF", 0.5f, "100 Hz" },
        { "OutputHPF", 1.0f, "500 Hz" },
        { "OutputLPF", 0.0f, "5 Hz" }, { "OutputLPF", 0.5f, "5000 Hz" }, { "OutputLPF", 0.995f, "Off" },
        { "OutputLPF", 1.0f, "Off" },
        { "Bypass", 0.0f, "Off" }, { "Bypass", 1.0f, "On" },
        { "Drive", 0.5f, "50.00" },
        { "Oversampling", 0.5f, "HQ" }, { "ClipMode", 1.0f, "Crush" }, { "SafeLimiterMode", 1.0f, "Aggro" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (harness.parameter (c.id).getText (c.normalised, 128), c.text) << c.id << " at " << c.normalised;
}

TEST (ParameterLayout, DecibelAndHertzTexts)
{
    EXPECT_EQ (decibelsToText (-0.004f), "0.00 dB");
    EXPECT_EQ (decibelsToText (-3.456f), "-3.46 dB");
    EXPECT_EQ (hertzToText (100.5f), "100 Hz");
    EXPECT_EQ (hertzToText (101.5f), "102 Hz");
    EXPECT_EQ (hertzToText (4999.4f), "4999 Hz");
}

TEST (ParameterLayout, TextToValueTable)
{
    const std::pair<const char*, float> cases[] = {
        { "-3 dB", -3.0f }, { "-3dB", -3.0f }, { "  -3 DB  ", -3.0f }, { "1.5 kHz", 1500.0f }, { "1.5khz", 1500.0f },
        { "1.5k", 1500.0f }, { "20k", 20000.0f }, { "50%", 50.0f }, { "+2", 2.0f }, { "440 Hz", 440.0f },
        { "abc", 0.0f }, { "", 0.0f }, { ".", 0.0f }, { "-", 0.0f }, { "1e3", 0.0f }, { "1.2.3", 0.0f },
        { "3-", 0.0f }, { "k", 0.0f }, { "--3", 0.0f },
    };
    for (const auto& [text, value] : cases)
        EXPECT_FLOAT_EQ (textToValue (text), value) << '"' << text << '"';

    // Far beyond the float range: clamped, never undefined.
    const auto huge = textToValue (juce::String::repeatedString ("9", 60));
    EXPECT_TRUE (std::isfinite (huge));
    EXPECT_FLOAT_EQ (huge, std::numeric_limits<float>::max());
}

TEST (ParameterLayout, HostTextToValue)
{
    ProcessorHarness harness;
    const ParseCase cases[] = {
        { "Input", "off", 0.0f }, { "Output", "OFF", 0.0f }, { "Ceiling", "off", 0.0f },
        { "MidVolume", "off", -61.0f }, { "SideVolume", " Off ", -61.0f },
        { "OutputHPF", "off", 0.0f }, { "OutputLPF", "off", 20000.0f },
        { "Input", "2000", 24.0f }, { "OutputHPF", "1000", 500.0f }, { "Input", "-3 dB", -3.0f },
        { "OutputLPF", "20k", 20000.0f }, { "OutputHPF", "1.5k", 500.0f },
    };
    for (const auto& c : cases)
    {
        auto& p = harness.parameter (c.id);
        EXPECT_NEAR (p.convertFrom0to1 (p.getValueForText (c.text)), c.plain, 1e-3f) << c.id << " '" << c.text << "'";
    }

    EXPECT_FLOAT_EQ (harness.parameter ("OutputLPF").getValueForText ("20k"), 1.0f);
    EXPECT_EQ (harness.parameter ("OutputLPF").getText (harness.parameter ("OutputLPF").getValueForText ("20k"), 128), "Off");
    EXPECT_FLOAT_EQ (harness.parameter ("Input").getValueForText ("2000"), 1.0f);

    auto& bypass = harness.parameter ("Bypass");
    for (auto* on : { "true", "TRUE", " on ", "On", "1" })
        EXPECT_FLOAT_EQ (bypass.getValueForText (on), 1.0f) << on;
    for (auto* off : { "yes", "1.0", "0", "off", "" })
        EXPECT_FLOAT_EQ (bypass.getValueForText (off), 0.0f) << off;
}

TEST (ParameterLayout, CurvesRoundTrip)
{
    const std::pair<juce::NormalisableRange<float>, std::vector<float>> ranges[] = {
        { makeHighPassRange(), { 0.0f, 2.5f, 5.0f, 20.0f, 100.0f, 250.0f, 500.0f } },
        { makeLowPassRange(), { 5.0f, 100.0f, 5000.0f, 12000.0f, 19000.0f } },
        { makeLevelRange(), { -61.0f, -60.0f, -30.0f, 0.0f, 6.0f, 12.0f } },
        { makeCeilingRange(), { -48.0f, -30.0f, -12.0f, -6.0f, 0.0f } },
    };
    for (const auto& [range, values] : ranges)
        for (auto v : values)
            EXPECT_NEAR (range.convertFrom0to1 (range.convertTo0to1 (v)), v, std::abs (v) * 1e-4f + 1e-3f) << v;

    // Out-of-range plain values clamp; the top half percent of the low-pass is all "Off".
    EXPECT_FLOAT_EQ (makeHighPassRange().convertTo0to1 (-5.0f), 0.0f);
    EXPECT_FLOAT_EQ (makeLowPassRange().convertTo0to1 (19999.5f), 1.0f);
    EXPECT_FLOAT_EQ (makeLowPassRange().convertFrom0to1 (0.996f), 20000.0f);
    EXPECT_FLOAT_EQ (makeCeilingRange().convertTo0to1 (5.0f), 1.0f);
}

TEST (ParameterLayout, HighPassUpperSegmentIsExponentialBothWays)
{
    // From 100 Hz at the middle to 500 Hz at the top: 100 x 5^(2 (x - 0.5)).
    const auto range = makeHighPassRange();
    const std::pair<float, float> normalisedToHertz[] = { { 0.6f, 137.9730f }, { 0.75f, 223.6068f }, { 0.9f, 362.3898f } };
    for (const auto& [normalised, hertz] : normalisedToHertz)
        EXPECT_NEAR (range.convertFrom0to1 (normalised), hertz, 1.0e-3f) << normalised;

    const std::pair<float, float> hertzToNormalised[] = { { 150.0f, 0.6259648f }, { 250.0f, 0.7846617f }, { 400.0f, 0.9306766f } };
    for (const auto& [hertz, normalised] : hertzToNormalised)
        EXPECT_NEAR (range.convertTo0to1 (hertz), normalised, 1.0e-6f) << hertz;
}

TEST (ParameterLayout, UnitLabels)
{
    ProcessorHarness harness;
    const std::pair<const char*, const char*> labels[] = {
        { "Bypass", "" }, { "Input", "dB" }, { "Output", "dB" }, { "MidVolume", "dB" }, { "SideVolume", "dB" },
        { "MSPostClip", "" }, { "SafeLimiterMode", "" }, { "Oversampling", "" }, { "Ceiling", "dB" }, { "Drive", "" },
        { "ClipMode", "" }, { "DualMono", "" }, { "OutputHPF", "Hz" }, { "OutputLPF", "Hz" },
    };
    for (const auto& [id, label] : labels)
        EXPECT_EQ (harness.parameter (id).getLabel(), label) << id;
}

namespace
{
// Each parameter away from its default (and from 0 and 1), so that a value that falls back to
// a default or to an end of the range shows.
const std::pair<const char*, float> awayFromDefaults[] = {
    { "Bypass", 1.0f }, { "Input", 0.3f }, { "Output", 0.7f }, { "MidVolume", 0.3f }, { "SideVolume", 0.7f },
    { "MSPostClip", 1.0f }, { "SafeLimiterMode", 1.0f }, { "Oversampling", 0.5f }, { "Ceiling", 0.3f },
    { "Drive", 0.3f }, { "ClipMode", 1.0f / 3.0f }, { "DualMono", 1.0f }, { "OutputHPF", 0.3f }, { "OutputLPF", 0.3f },
};
} // namespace

// A host's wrapper hands the normalised value it got, unchecked, to setValueNotifyingHost (the
// controller's setParamNormalized and the process call's parameter changes alike).
TEST (ParameterLayout, NonFiniteValuesFromAHostChangeNothing)
{
    ProcessorHarness harness;
    const float nonFinite[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity() };

    for (const auto& [id, start] : awayFromDefaults)
    {
        auto& p = harness.parameter (id);
        p.setValueNotifyingHost (start);
        const auto value = p.getValue();
        const auto raw = harness->valueTreeState.getRawParameterValue (id)->load();
        ASSERT_TRUE (std::isfinite (raw)) << id;

        for (const auto bad : nonFinite)
        {
            p.setValueNotifyingHost (bad);
            EXPECT_EQ (p.getValue(), value) << id << " after " << bad;
            EXPECT_EQ (harness->valueTreeState.getRawParameterValue (id)->load(), raw) << id << " after " << bad;
        }
    }
}

// Hosts and the generic editor parse what a user types; a text that names no finite number
// keeps the current value of every parameter. Other words still follow the usual rules (a
// choice name that names no choice selects the first one, "Bypass" reads such a word as off).
TEST (ParameterLayout, TextsNamingNoFiniteNumberKeepTheCurrentValue)
{
    ProcessorHarness harness;
    const char* const nonFiniteTexts[] = { "nan", "NaN", " inf ", "-inf", "+Infinity", "1e999", "-1e999" };
    const char* const notNumbers[] = { "abc", "", "-", ".", "dB", "k" };
    // Too long for the framework's reader to add up without overflowing: read as no number.
    const auto manyDigits = "1" + juce::String::repeatedString ("0", 70);
    const juce::String overlongTexts[] = { "1e3888888888", "-1e-3888888888", "5e00001", manyDigits };

    for (const auto& [id, start] : awayFromDefaults)
    {
        auto& p = harness.parameter (id);
        p.setValueNotifyingHost (start);

        for (auto* text : nonFiniteTexts)
            EXPECT_EQ (p.getValueForText (text), p.getValue()) << id << " '" << text << "'";

        for (const auto& text : overlongTexts)
            EXPECT_EQ (p.getValueForText (text), p.getValue()) << id << " '" << text << "'";

        if (! p.isDiscrete())
        {
            for (auto* text : notNumbers)
                EXPECT_EQ (p.getValueForText (text), p.getValue()) << id << " '" << text << "'";

            EXPECT_EQ (p.getValueForText (manyDigits + " dB"), p.getValue()) << id;
        }
    }

    // "Drive" keeps the framework's reading of numbers, exponents included.
    auto& drive = harness.parameter ("Drive");
    const std::pair<const char*, float> driveTexts[] = { { "50", 0.5f }, { " 25.5 ", 0.255f }, { "1e1", 0.1f },
                                                         { "150", 1.0f }, { "-3", 0.0f }, { "40abc", 0.4f } };
    for (const auto& [text, normalised] : driveTexts)
        EXPECT_FLOAT_EQ (drive.getValueForText (text), normalised) << '"' << text << '"';
}

// The framework hands a parameter's listeners the value a host sent, refused or not. Its slider
// attachment shows convertFrom0to1 of that value, and a framework slider given NaN posts change
// messages for ever; so a NaN plain value stands for the value kept. (The whole path from a host
// also trips the framework's debug check on a NaN proportion, so it is taken here in its parts.)
TEST (ParameterLayout, ANaNHandedToListenersShowsTheValueKept)
{
    ProcessorHarness harness;
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    for (const auto& [id, start] : awayFromDefaults)
    {
        auto& p = harness.parameter (id);
        p.setValueNotifyingHost (start);
        EXPECT_EQ (p.getNormalisableRange().snapToLegalValue (nan), p.convertFrom0to1 (p.getValue())) << id;
    }

    // A knob bound as the window binds it, read before any message is pumped.
    juce::Slider knob;
    const juce::AudioProcessorValueTreeState::SliderAttachment attachment (harness->valueTreeState, "Drive", knob);
    const auto shown = knob.getValue();
    knob.setValue (nan);
    EXPECT_EQ (knob.getValue(), shown);
}

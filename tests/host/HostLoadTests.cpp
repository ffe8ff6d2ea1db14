/*
 * Loads the built VST3 bundle through HostedPlugin and checks what a host sees: the plug-in's
 * description, its parameters' names, groups and automation flags in host order, the texts
 * parameters show, how typed texts map back to values, and which bus layouts are accepted. Each
 * test builds its own HostedPlugin and stops with plugin.error if no instance loaded. The
 * expectedParameters table is read by index against the instance's parameter list, so its rows
 * must stay in host order.
 */
#include <gtest/gtest.h>

#include "HostedPlugin.h"

using trovanello::test::HostedPlugin;

namespace
{
// One expected row: the name the host shows, the name of the group holding it, and whether the
// host may automate it.
struct HostParameter
{
    const char* name;
    const char* group;
    bool automatable;
};

// Host order; the wrapper's own bypass follows as the 15th.
const HostParameter expectedParameters[] = {
    { "Bypass", "General", true }, { "In", "General", true }, { "Out", "General", true },
    { "Mid", "General", true }, { "Side", "General", true }, { "M/S Positioning", "Advanced", true },
    { "Limiter Mode", "Advanced", true }, { "Oversampling", "Advanced", false }, { "Ceiling", "Clipping", true },
    { "Drive", "Clipping", true }, { "Mode", "Clipping", true }, { "Channel Mode (ignored in mono)", "Clipping", true },
    { "HPF", "EQ", true }, { "LPF", "EQ", true },
};

// Walks every subgroup at any depth but looks only at each group's direct parameters, so the name
// returned is that of the innermost group holding the parameter. A parameter outside every
// subgroup gives an empty string.
juce::String groupNameOf (const juce::AudioPluginInstance& plugin, const juce::AudioProcessorParameter* parameter)
{
    for (auto* group : plugin.getParameterTree().getSubgroups (true))
        for (auto* p : group->getParameters (false))
            if (p == parameter)
                return group->getName();
    return {};
}
} // namespace

TEST (HostLoad, IdentityOfTheBuiltBundle)
{
    HostedPlugin plugin;
    // Checked before the instance so that, when the bundle holds no plug-in, the failure names the
    // bundle's path rather than a load error.
    ASSERT_FALSE (plugin.descriptions.isEmpty()) << "no plug-in in " << trovanello::test::builtBundle().getFullPathName();
    ASSERT_NE (plugin.instance, nullptr) << plugin.error;

    const auto& description = *plugin.descriptions.getFirst();
    EXPECT_EQ (description.name, "TROVANELLO");
    EXPECT_EQ (description.manufacturerName, "kovRIX");
    EXPECT_EQ (description.version, "1.5.0");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_EQ (description.category, "Fx|Distortion");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (plugin.instance->getName(), "TROVANELLO");
    EXPECT_FALSE (plugin.instance->acceptsMidi());
    EXPECT_TRUE (plugin.instance->hasEditor());
}

TEST (HostLoad, FourteenParametersInHostOrderThenTheWrapperBypass)
{
    HostedPlugin plugin;
    ASSERT_NE (plugin.instance, nullptr) << plugin.error;

    const auto parameters = plugin.instance->getParameters();
    // 15 is the 14 table rows plus the wrapper's bypass. The loop stops at 14 because the table
    // has no 15th row, and the last parameter is checked by identity instead.
    ASSERT_EQ (parameters.size(), 15);
    for (int i = 0; i < 14; ++i)
    {
        const auto& expected = expectedParameters[i];
        // 256 is long enough that no name is cut short, e.g. the 30 characters of "Channel Mode
        // (ignored in mono)".
        EXPECT_EQ (parameters[i]->getName (256), expected.name) << "index " << i;
        EXPECT_EQ (parameters[i]->isAutomatable(), expected.automatable) << expected.name;
        EXPECT_EQ (groupNameOf (*plugin.instance, parameters[i]), expected.group) << expected.name;
    }
    EXPECT_EQ (plugin.instance->getBypassParameter(), parameters[14]);
}

TEST (HostLoad, ValueTextsAtTheRangeEnds)
{
    HostedPlugin plugin;
    ASSERT_NE (plugin.instance, nullptr) << plugin.error;

    struct Case { const char* name; float normalised; const char* text; };
    // Mid's 0.0025 and 0.005 cases bracket the point where Off gives way to -60 dB. LPF's 0.995
    // case shows that Off already covers the top of its range.
    const Case cases[] = {
        { "In", 0.0f, "-24.00 dB" }, { "In", 0.5f, "0.00 dB" }, { "In", 1.0f, "24.00 dB" },
        { "Out", 0.0f, "-24.00 dB" }, { "Out", 0.5f, "0.00 dB" }, { "Out", 1.0f, "24.00 dB" },
        { "Ceiling", 0.0f, "-48.00 dB" }, { "Ceiling", 0.5f, "-12.00 dB" }, { "Ceiling", 1.0f, "0.00 dB" },
        { "Mid", 0.0f, "Off" }, { "Mid", 0.0025f, "Off" }, { "Mid", 0.005f, "-60.00 dB" }, { "Mid", 0.5f, "0.00 dB" },
        { "Mid", 0.75f, "6.00 dB" }, { "Mid", 1.0f, "12.00 dB" }, { "Side", 0.0f, "Off" },
        { "HPF", 0.0f, "Off" }, { "HPF", 0.005f, "5 Hz" }, { "HPF", 0.5f, "100 Hz" }, { "HPF", 1.0f, "500 Hz" },
        { "LPF", 0.0f, "5 Hz" }, { "LPF", 0.5f, "5000 Hz" }, { "LPF", 0.995f, "Off" }, { "LPF", 1.0f, "Off" },
        { "Bypass", 0.0f, "Off" }, { "Bypass", 1.0f, "On" }, { "Drive", 0.5f, "50.00" },
        { "In", 0.5f - 0.004f / 48.0f, "0.00 dB" },   // -0.004 dB, shown without a minus sign
        { "Oversampling", 1.0f, "ULTRA" }, { "Limiter Mode", 0.5f, "Safe" }, { "Mode", 0.0f, "Hard" },
    };
    for (const auto& c : cases)
    {
        auto* p = plugin.byName (c.name);
        ASSERT_NE (p, nullptr) << c.name;
        EXPECT_EQ (p->getText (c.normalised, 128), c.text) << c.name << " at " << c.normalised;
    }
}

TEST (HostLoad, TextToValueThroughTheHost)
{
    HostedPlugin plugin;
    ASSERT_NE (plugin.instance, nullptr) << plugin.error;

    struct Case { const char* name; const char* text; const char* shownAs; };
    // Texts that parse as no number, such as "abc", "" or "1e3", land on 0.00 dB for In. Numbers
    // beyond the range clamp, so "2000" gives 24 dB and "1000" on HPF gives 500 Hz. Bypass takes
    // "true", "on" and "1" but not "yes" or "1.0".
    const Case cases[] = {
        { "In", "-3 dB", "-3.00 dB" }, { "In", "-3dB", "-3.00 dB" }, { "In", " -3 DB ", "-3.00 dB" },
        { "In", "+2", "2.00 dB" }, { "In", "abc", "0.00 dB" }, { "In", "", "0.00 dB" }, { "In", ".", "0.00 dB" },
        { "In", "-", "0.00 dB" }, { "In", "1e3", "0.00 dB" }, { "In", "1.2.3", "0.00 dB" }, { "In", "3-", "0.00 dB" },
        { "In", "k", "0.00 dB" }, { "In", "off", "0.00 dB" }, { "Out", "off", "0.00 dB" }, { "Ceiling", "off", "0.00 dB" },
        { "In", "2000", "24.00 dB" },
        { "Mid", "off", "Off" }, { "Side", "OFF", "Off" },
        { "HPF", "off", "Off" }, { "HPF", "1000", "500 Hz" }, { "HPF", "50%", "50 Hz" },
        { "LPF", "off", "Off" }, { "LPF", "20k", "Off" }, { "LPF", "1.5 kHz", "1500 Hz" }, { "LPF", "1.5khz", "1500 Hz" },
        { "LPF", "1.5k", "1500 Hz" },
        { "Bypass", "true", "On" }, { "Bypass", " on ", "On" }, { "Bypass", "1", "On" },
        { "Bypass", "yes", "Off" }, { "Bypass", "1.0", "Off" }, { "Bypass", "0", "Off" },
    };
    for (const auto& c : cases)
    {
        auto* p = plugin.byName (c.name);
        ASSERT_NE (p, nullptr) << c.name;
        // A round trip from text to normalised value and back, so each expectation is what the
        // host would show after the user's entry.
        EXPECT_EQ (p->getText (p->getValueForText (c.text), 128), c.shownAs) << c.name << " '" << c.text << "'";
    }
    // The round trip cannot tell a clamped value from one just below the range end. These checks
    // pin the clamped inputs to exactly 1.
    EXPECT_FLOAT_EQ (plugin.byName ("LPF")->getValueForText ("20k"), 1.0f);
    EXPECT_FLOAT_EQ (plugin.byName ("In")->getValueForText ("2000"), 1.0f);
    EXPECT_FLOAT_EQ (plugin.byName ("HPF")->getValueForText ("1000"), 1.0f);
}

TEST (HostLoad, BusLayoutsOfferedByAHost)
{
    HostedPlugin plugin;
    ASSERT_NE (plugin.instance, nullptr) << plugin.error;

    // Builds a layout of one input bus and one output bus.
    const auto layoutOf = [] (juce::AudioChannelSet in, juce::AudioChannelSet out) {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);
        return layout;
    };
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    EXPECT_TRUE (plugin.instance->checkBusesLayoutSupported (layoutOf (stereo, stereo)));
    EXPECT_TRUE (plugin.instance->checkBusesLayoutSupported (layoutOf (mono, mono)));
    // Mismatched widths are refused both ways, while among these four layouts only mono to mono
    // and stereo to stereo are accepted.
    EXPECT_FALSE (plugin.instance->checkBusesLayoutSupported (layoutOf (stereo, mono)));
    EXPECT_FALSE (plugin.instance->checkBusesLayoutSupported (layoutOf (mono, stereo)));
}

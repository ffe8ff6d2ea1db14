// Saved states through the built bundle, as a host opening a project hands them over on its
// message thread: states made of character references are decided at once and change nothing,
// and a state with an oversized preset key is read, written and read again.

#include <gtest/gtest.h>

#include "HostedPlugin.h"

#include "support/HangWatchdog.h"
#include "support/ReferenceHeavyDocuments.h"

using trovanello::test::HostedPlugin;

namespace
{
constexpr std::chrono::seconds decidedAtOnce { 60 };

// The host's own container: the component's state (the plug-in's blob) and the controller's.
struct HostState
{
    std::unique_ptr<juce::XmlElement> container;

    explicit HostState (juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock block;
        instance.getStateInformation (block);
        container = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    }

    juce::MemoryBlock component() const
    {
        juce::MemoryBlock block;
        if (auto* child = container != nullptr ? container->getChildByName ("IComponent") : nullptr)
            block.fromBase64Encoding (child->getAllSubText());
        return block;
    }

    // The container with the component's state replaced, as a project file could hold it.
    juce::MemoryBlock withComponent (const juce::MemoryBlock& pluginState) const
    {
        juce::XmlElement copy (*container);
        if (auto* child = copy.getChildByName ("IComponent"))
        {
            child->deleteAllTextElements();
            child->addTextElement (pluginState.toBase64Encoding());
        }
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (copy, block);
        return block;
    }
};

struct PreparedPlugin
{
    HostedPlugin plugin;
    bool defaultPresetLoaded = false;

    // Drive is set after the default preset, unless negative.
    explicit PreparedPlugin (float drive = -1.0f)
    {
        if (plugin.instance == nullptr)
            return;

        plugin.instance->prepareToPlay (48000.0, 512);
        defaultPresetLoaded = plugin.waitForDefaultPreset();

        if (drive >= 0.0f)
            setDrive (drive);
    }

    ~PreparedPlugin()
    {
        if (plugin.instance != nullptr)
            plugin.instance->releaseResources();
    }

    juce::AudioPluginInstance& operator*() const { return *plugin.instance; }

    // A host hands parameter changes to the plug-in's processing with the next block.
    void setDrive (float normalised)
    {
        plugin.byName ("Drive")->setValueNotifyingHost (normalised);
        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        juce::MidiBuffer midi;
        plugin.instance->processBlock (buffer, midi);
    }

    void restore (const juce::MemoryBlock& hostState) const
    {
        plugin.instance->setStateInformation (hostState.getData(), (int) hostState.getSize());
    }
};
} // namespace

TEST (HostStateText, StatesMadeOfReferencesAreDecidedAtOnceAndChangeNothing)
{
    PreparedPlugin prepared (0.3f);
    ASSERT_NE (prepared.plugin.instance, nullptr) << prepared.plugin.error;
    ASSERT_TRUE (prepared.defaultPresetLoaded);
    const HostState before (*prepared);
    const auto written = before.component();

    for (const auto& key : trovanello::test::referenceHeavyKeys())
    {
        const auto state = trovanello::test::withPresetAPath (written, key.text);
        ASSERT_FALSE (state.isEmpty()) << key.name;
        {
            const trovanello::test::HangWatchdog watchdog ("a host restoring a state made of references: " + key.name, decidedAtOnce);
            prepared.restore (before.withComponent (state));
        }
        EXPECT_EQ (HostState (*prepared).component(), written) << key.name;
        EXPECT_FLOAT_EQ (prepared.plugin.byName ("Drive")->getValue(), 0.3f) << key.name;
    }
}

TEST (HostStateText, AnOversizedPresetKeyIsDroppedAndTheProjectReopens)
{
    PreparedPlugin first (0.3f);
    ASSERT_NE (first.plugin.instance, nullptr) << first.plugin.error;
    ASSERT_TRUE (first.defaultPresetLoaded);
    const HostState written (*first);
    const auto component = written.component();

    // Fills the plug-in's state text to about 8 MB with the key.
    const auto oversized = trovanello::test::withPresetAPath (component, std::string ((8u << 20) - component.getSize() - 64, 'A'));
    ASSERT_FALSE (oversized.isEmpty());

    PreparedPlugin second;
    ASSERT_NE (second.plugin.instance, nullptr) << second.plugin.error;
    ASSERT_TRUE (second.defaultPresetLoaded);
    {
        const trovanello::test::HangWatchdog watchdog ("a host restoring a state with an oversized preset key", decidedAtOnce);
        second.restore (written.withComponent (oversized));
    }
    EXPECT_FLOAT_EQ (second.plugin.byName ("Drive")->getValue(), 0.3f);

    // The project saved again reopens in a third instance as the second one left it.
    const HostState saved (*second);
    const auto savedComponent = saved.component();
    EXPECT_LT (savedComponent.getSize(), component.getSize() + 1024);
    EXPECT_EQ (trovanello::test::binaryXmlBody (savedComponent).find ("AAAA"), std::string::npos);

    PreparedPlugin third;
    ASSERT_NE (third.plugin.instance, nullptr) << third.plugin.error;
    ASSERT_TRUE (third.defaultPresetLoaded);
    third.restore (saved.withComponent (savedComponent));
    EXPECT_FLOAT_EQ (third.plugin.byName ("Drive")->getValue(), 0.3f);
    EXPECT_EQ (HostState (*third).component(), savedComponent);
}

// Saved states through the built bundle, as a host opening a project hands them over on its
// message thread: states made of character references are decided at once and change nothing,
// and a state with an oversized preset key is read, written and read again.

#include <gtest/gtest.h>

#include "HostedState.h"

#include "support/HangWatchdog.h"
#include "support/ReferenceHeavyDocuments.h"

using trovanello::test::HostState;
using trovanello::test::PreparedPlugin;

namespace
{
constexpr std::chrono::seconds decidedAtOnce { 60 };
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

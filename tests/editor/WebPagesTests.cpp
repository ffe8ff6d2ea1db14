/*
 * Checks that the manual and website buttons open their pages through the replaceable opener,
 * which records the addresses instead of starting a browser. Both addresses must start with the
 * manufacturer website followed by a slash, be well-formed URLs and differ.
 */
#include <gtest/gtest.h>

#include "editor/panels/WebPages.h"

// No test starts a browser: the opener records what the buttons would open.
TEST (WebPages, ThePlugInsOwnPagesGoThroughTheReplaceableOpener)
{
    juce::StringArray opened;
    WebPages::setOpenerForTesting ([&] (const juce::String& address) { opened.add (address); });
    // Resets the opener even when an ASSERT ends the test early, so it never writes into `opened`
    // after that array is gone.
    const juce::ScopeGuard restore { [] { WebPages::setOpenerForTesting ({}); } };

    WebPages::open (WebPages::manualAddress());
    WebPages::open (WebPages::websiteAddress());
    ASSERT_EQ (opened.size(), 2);
    EXPECT_EQ (opened[0], WebPages::manualAddress());
    EXPECT_EQ (opened[1], WebPages::websiteAddress());

    const juce::String company (JucePlugin_ManufacturerWebsite);
    for (const auto& address : opened)
    {
        EXPECT_TRUE (address.startsWith (company + "/")) << address << ": the maker's own site";
        EXPECT_TRUE (juce::URL (address).isWellFormed()) << address;
    }

    EXPECT_NE (WebPages::manualAddress(), WebPages::websiteAddress());
}

/*
 * Returns the manual and website addresses fixed at build time, and opens an address either
 * through a function installed for tests or in the default browser. One function-local
 * std::function holds that override, and open checks it on every call, so setting or clearing it
 * affects all later opens.
 */
#include "editor/panels/WebPages.h"

#ifndef TROVANELLO_MANUAL_URL
 #error "TROVANELLO_MANUAL_URL is set by cmake/Plugin.cmake"
#endif
#ifndef TROVANELLO_WEBSITE_URL
 #error "TROVANELLO_WEBSITE_URL is set by cmake/Plugin.cmake"
#endif

namespace
{
    std::function<void (const juce::String&)>& openerOverride()
    {
        static std::function<void (const juce::String&)> opener;
        return opener;
    }
}

namespace WebPages
{
    juce::String manualAddress()  { return TROVANELLO_MANUAL_URL; }
    juce::String websiteAddress() { return TROVANELLO_WEBSITE_URL; }

    void open (const juce::String& address)
    {
        if (auto& opener = openerOverride())
        {
            opener (address);
            return;
        }

        (void) juce::URL (address).launchInDefaultBrowser();
    }

    void setOpenerForTesting (std::function<void (const juce::String&)> opener)
    {
        openerOverride() = std::move (opener);
    }
}

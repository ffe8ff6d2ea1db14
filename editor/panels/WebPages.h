#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// The plug-in's own pages behind the MANUAL and WEBSITE buttons, and the one way the window opens
// them. The addresses are set in the build (cmake/Plugin.cmake) next to the company website.
namespace WebPages
{
    juce::String manualAddress();
    juce::String websiteAddress();

    // Opens an address in the default browser; whether a browser started is not reported.
    void open (const juce::String& address);

    // Replaces the opener (tests record addresses instead of starting a browser); an empty
    // function restores the real one.
    void setOpenerForTesting (std::function<void (const juce::String&)> opener);
}

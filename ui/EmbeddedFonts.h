#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The four typefaces compiled into the plug-in, shared by every instance in the process.
// A getter returns null when the embedded data could not be turned into a typeface.
juce::Typeface::Ptr getMontserratMediumTypeface();
juce::Typeface::Ptr getMontserratBoldTypeface();
juce::Typeface::Ptr getMontserratLightTypeface();
juce::Typeface::Ptr getJostBlackTypeface();

// Creates all four faces (Medium, Light, Bold, Jost Black) if they do not exist yet.
void preloadEmbeddedTypefaces();

// Turns font file data into a typeface; null when the data is not a usable font.
juce::Typeface::Ptr createTypefaceFromData (const void* data, size_t size);

// Font factories. The returned fonts carry the embedded face; never rename them or call
// setBold on them, which makes the framework drop the face again.
juce::Font makeMontserratMediumFont (float height);
juce::Font makeMontserratBoldFont (float height);
juce::Font makeMontserratLightFont (float height);
juce::Font makeJostFont (float height);

// The framework has no per-font fallback switch: these return the same fonts as the
// factories above. With the embedded faces installed no other installed font is consulted.
juce::Font makeMontserratMediumFontNoFallback (float height);
juce::Font makeMontserratBoldFontNoFallback (float height);
juce::Font makeJostFontNoFallback (float height);

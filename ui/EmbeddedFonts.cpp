/*
 * Provides the plug-in's four embedded typefaces and the fonts made from them. A lazily created
 * singleton, deleted at framework shutdown, loads each face from embedded asset data. Before the
 * framework creates a face, FreeType checks the data on Linux and BSD, and a face without a name
 * is rejected. Each factory returns a font carrying its embedded face, or a font named by family
 * and style when that face failed to load. The NoFallback factories return the same fonts as the
 * plain factories.
 */
#include "ui/EmbeddedFonts.h"

#include "assets/EmbeddedAssets.h"
#include "ui/PanelPainting.h"

#if JUCE_LINUX || JUCE_BSD
 #include <ft2build.h>
 #include FT_FREETYPE_H
#endif

namespace
{
    juce::Typeface::Ptr loadEmbeddedTypeface (const char* resourceName)
    {
        int size = 0;
        // The size is reported through the reference; a missing asset or a non-positive size gives
        // a null face.
        const char* data = findEmbeddedAsset (resourceName, size);

        if (data == nullptr || size <= 0)
            return {};

        return createTypefaceFromData (data, (size_t) size);
    }

    // Held until the framework shuts down, never replaced while it runs.
    class EmbeddedTypefaces : private juce::DeletedAtShutdown
    {
    public:
        // Each face loads on its own, so one failed load leaves only that member null.
        EmbeddedTypefaces()
            : medium (loadEmbeddedTypeface ("MontserratMedium_ttf")),
              light (loadEmbeddedTypeface ("MontserratLight_ttf")),
              bold (loadEmbeddedTypeface ("MontserratBold_ttf")),
              jostBlack (loadEmbeddedTypeface ("JostBlack_ttf"))
        {
        }

        // Clearing the instance lets a later getInstance call create a new one after this one has
        // been deleted.
        ~EmbeddedTypefaces() override { clearSingletonInstance(); }

        const juce::Typeface::Ptr medium, light, bold, jostBlack;

        // The false flag lets the singleton be created again after it has been deleted.
        JUCE_DECLARE_SINGLETON (EmbeddedTypefaces, false)
    };

    JUCE_IMPLEMENT_SINGLETON (EmbeddedTypefaces)

    juce::Font fontFrom (const juce::Typeface::Ptr& face, const juce::String& family, int style, float height)
    {
        // Without an embedded face, the font is looked up by family name and style like any
        // installed font.
        if (face == nullptr)
            return juce::Font (family, height, style);

        // The style argument is not used here; the weight comes from the face itself.
        juce::Font font (face);
        font.setHeight (height);
        return font;
    }
}

namespace
{
    // The framework's FreeType path crashes on data FreeType cannot open, so it is asked first.
    bool isLoadableFontData (const void* data, size_t size)
    {
       #if JUCE_LINUX || JUCE_BSD
        // A separate FreeType library is created for each check and released before returning.
        FT_Library library = nullptr;

        if (FT_Init_FreeType (&library) != 0)
            return false;

        FT_Face face = nullptr;
        // Opens face index 0 from memory; any non-zero error code means the data is rejected.
        const bool ok = FT_New_Memory_Face (library, static_cast<const FT_Byte*> (data), (FT_Long) size, 0, &face) == 0;

        // The face is released before its library, as FreeType requires.
        if (face != nullptr)
            FT_Done_Face (face);

        FT_Done_FreeType (library);
        return ok;
       #else
        // On other platforms the data passes unchecked, and the framework's own loader decides.
        juce::ignoreUnused (data, size);
        return true;
       #endif
    }
}

juce::Typeface::Ptr createTypefaceFromData (const void* data, size_t size)
{
    if (data == nullptr || size == 0 || ! isLoadableFontData (data, size))
        return {};

    auto face = juce::Typeface::createSystemTypefaceFor (data, size);

    // On Linux bad data still gives a typeface object, just one without a name.
    if (face == nullptr || face->getName().isEmpty())
        return {};

    return face;
}

// Only forces creation, so the first font request does not pay the loading cost.
void preloadEmbeddedTypefaces()                        { EmbeddedTypefaces::getInstance(); }
juce::Typeface::Ptr getMontserratMediumTypeface()      { return EmbeddedTypefaces::getInstance()->medium; }
juce::Typeface::Ptr getMontserratBoldTypeface()        { return EmbeddedTypefaces::getInstance()->bold; }
juce::Typeface::Ptr getMontserratLightTypeface()       { return EmbeddedTypefaces::getInstance()->light; }
juce::Typeface::Ptr getJostBlackTypeface()             { return EmbeddedTypefaces::getInstance()->jostBlack; }

juce::Font makeMontserratMediumFont (float height)
{
    return fontFrom (getMontserratMediumTypeface(), montserratFamilyName(), juce::Font::plain, height);
}

juce::Font makeMontserratBoldFont (float height)
{
    return fontFrom (getMontserratBoldTypeface(), montserratFamilyName(), juce::Font::bold, height);
}

juce::Font makeMontserratLightFont (float height)
{
    return fontFrom (getMontserratLightTypeface(), montserratLightFamilyName(), juce::Font::plain, height);
}

juce::Font makeJostFont (float height)
{
    return fontFrom (getJostBlackTypeface(), jostFamilyName(), juce::Font::plain, height);
}

// Each one forwards to the matching factory above.
juce::Font makeMontserratMediumFontNoFallback (float height) { return makeMontserratMediumFont (height); }
juce::Font makeMontserratBoldFontNoFallback (float height)   { return makeMontserratBoldFont (height); }
juce::Font makeJostFontNoFallback (float height)             { return makeJostFont (height); }

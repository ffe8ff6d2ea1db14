#include "EditorTestSupport.h"

#include "editor/presets/PresetBrowser.h"
#include "editor/presets/PresetMenuGeometry.h"
#include "ui/EmbeddedFonts.h"

// The menu's content on its own, without a window or a call-out box.

namespace
{
    float brightestIn (const juce::Image& image, juce::Rectangle<int> area)
    {
        float brightest = 0.0f;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                brightest = juce::jmax (brightest, image.getPixelAt (x, y).getBrightness());
        return brightest;
    }
}

// "Delete Current Preset" is written dark while the active preset cannot be deleted, white when
// it can; "Save Preset" is always white.
TEST (PresetCalloutContent, TheDeleteRowIsDarkUnlessThePresetCanGo)
{
    ScopedEmbeddedFontsDefault fonts;

    for (const bool canDelete : { false, true })
    {
        const auto activeKey = canDelete ? juce::String ("User/My Mix") : juce::String ("Factory/Default");
        auto rows = buildPresetMenuRows (buildPresetMenuGroups (makePresetList ({ "Factory/Default", "User/My Mix" })), activeKey);
        ASSERT_EQ (canDeleteCurrentPreset (activeKey), canDelete);

        PresetCalloutContent content (std::move (rows), nullptr, nullptr, nullptr, canDelete, nullptr, nullptr, nullptr);
        content.setSize (344, presetMenuContentHeight (content.getNumRows()));

        const auto image = content.createComponentSnapshot (content.getLocalBounds(), true, 1.0f);
        const auto rowArea = [&] (int kind)
        {
            for (int i = 0; i < content.getNumRows(); ++i)
                if (content.visibleRows[(size_t) i].kind == kind)
                    return content.list.getRowPosition (i, true).translated (content.list.getX(), content.list.getY())
                                                             .withWidth (200).reduced (10, 6);
            return juce::Rectangle<int>();
        };

        const auto save = brightestIn (image, rowArea (PresetMenuEntryKind::savePreset));
        const auto remove = brightestIn (image, rowArea (PresetMenuEntryKind::deleteCurrentPreset));
        EXPECT_GT (save, 0.9f);
        if (canDelete)
            EXPECT_GT (remove, 0.9f);
        else
            EXPECT_LT (remove, 0.5f);
    }
}

// Rows and height follow the folded groups; the map outlives the content, and a content whose
// window has gone keeps folding in a map of its own.
TEST (PresetCalloutContent, FoldingFollowsTheWindowsMapWhileTheWindowLives)
{
    auto rows = buildPresetMenuRows (buildPresetMenuGroups (makePresetList ({ "Factory/Default", "Factory/Kick Clip", "User/A" })),
                                     "User/A");
    PresetGroupExpansion windowMap;
    auto owner = std::make_unique<juce::Component>();

    PresetCalloutContent content (rows, nullptr, nullptr, nullptr, true, &windowMap, owner.get(), nullptr);
    EXPECT_EQ (content.getNumRows(), 8);
    EXPECT_EQ (content.getHeight(), presetMenuContentHeight (8));
    EXPECT_TRUE (windowMap.at ("Factory"));
    EXPECT_TRUE (windowMap.at ("User"));

    content.toggleGroup (0);
    EXPECT_FALSE (windowMap.at ("Factory"));
    EXPECT_EQ (content.getNumRows(), 6);
    EXPECT_EQ (content.getHeight(), presetMenuContentHeight (6));

    owner.reset();
    content.toggleGroup (0);
    EXPECT_FALSE (windowMap.at ("Factory")) << "the window's map is no longer touched";
    EXPECT_EQ (content.getNumRows(), 8);
}

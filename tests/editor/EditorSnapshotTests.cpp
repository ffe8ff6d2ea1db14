/*
 * Renders the editor for five combinations of channel count, bypass, advanced panel and info
 * panel, and writes each one as a named PNG. Every shot builds its own fixture and window, and
 * only the image width is checked.
 */
#include "EditorTestSupport.h"

using namespace editortest;

// Pictures of the window for reviewers (<build>/snapshots/editor-*.png); the behaviour behind
// each is asserted elsewhere.
TEST (EditorSnapshots, DefaultMonoBypassedAndPanels)
{
    struct Shot { const char* name; int channels; bool bypass, advancedOpen, infoOpen; };
    const Shot shots[] {
        { "editor-default", 2, false, false, false },
        { "editor-mono", 1, false, false, false },
        { "editor-bypass-dimmed", 2, true, false, false },
        { "editor-advanced-panel", 2, false, true, false },
        { "editor-info-panel", 2, false, false, true },
    };

    for (const auto& s : shots)
    {
        // The settings go on the processor before open(), so the window is constructed with them
        // already in place.
        EditorFixture f;
        ASSERT_TRUE (f.harness.setChannels (s.channels));
        f.harness.setParameter ("Bypass", s.bypass ? 1.0f : 0.0f);
        f.harness->setUiAdvPanelOpen (s.advancedOpen);
        auto& e = f.open();

        // The info panel is opened after construction by calling the command part's button handler
        // directly.
        if (s.infoOpen)
            parts (e).commands.buttonClicked (&widgets (e).info.infoButton);

        const auto image = e.createComponentSnapshot (e.getLocalBounds());
        EXPECT_EQ (image.getWidth(), 752);
        widgettest::writeSnapshot (image, s.name);
    }
}

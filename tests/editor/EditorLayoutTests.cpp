/*
 * Checks the editor's geometry against the layout tables. After open, every listed child must have
 * its expected parent and exactly the bounds of its Box, and the knob labels must match
 * w.knobLabels by index. A second test pins a sample of table entries to fixed numbers for a 752
 * by 480 window. It also rebuilds each name label from its control by the label rule, including
 * the clamp that keeps labels inside a short window. A third test checks that resized, while a
 * modal overlay is up, only stretches the overlay and leaves the other children where they are
 * until it is removed.
 */
#include "EditorTestSupport.h"

using namespace editortest;
namespace layout = trovanello::layout;

TEST (EditorLayout, EveryChildSitsOnItsLayoutRectangle)
{
    EditorFixture f;
    // open builds the editor at its default size. The asserts stop the test if that size differs,
    // because the table values pinned in the next test are given for 752 by 480.
    auto& e = f.open();
    const auto& w = layout::window;
    const auto& a = layout::advancedPanelChildren;
    const auto& i = layout::infoPanelChildren;

    ASSERT_EQ (e.getWidth(), 752);
    ASSERT_EQ (e.getHeight(), 480);

    // Each row pairs a child with the component it must be added to and with its Box. Rows under
    // the advanced and info panels take boxes from those panels' own child tables, because a
    // child's bounds are measured inside its parent.
    struct Row { juce::Component* child; juce::Component* parent; layout::Box box; };
    const Row rows[] {
        { &widgets (e).topBar.previousPresetButton, &e, w.previousPresetButton },
        { &widgets (e).topBar.presetDisplayButton, &e, w.presetDisplayButton },
        { &widgets (e).topBar.nextPresetButton, &e, w.nextPresetButton },
        { &widgets (e).topBar.slotAButton, &e, w.slotAButton },
        { &widgets (e).topBar.slotBButton, &e, w.slotBButton },
        { &widgets (e).topBar.expanderButton, &e, w.expanderButton },
        { &widgets (e).topBar.bypassButton, &e, w.bypassButton },
        { &widgets (e).info.infoButton, &e, w.infoButton },
        { &widgets (e).mainFace.inputKnob, &e, w.inputKnob },
        { &widgets (e).mainFace.outputKnob, &e, w.outputKnob },
        { &widgets (e).mainFace.hpfKnob, &e, w.hpfKnob },
        { &widgets (e).mainFace.midKnob, &e, w.midKnob },
        { &widgets (e).mainFace.sideKnob, &e, w.sideKnob },
        { &widgets (e).mainFace.lpfKnob, &e, w.lpfKnob },
        { &widgets (e).mainFace.driveKnob, &e, w.driveKnob },
        { &widgets (e).mainFace.ceilingKnob, &e, w.ceilingKnob },
        { &widgets (e).mainFace.gainReductionMeter, &e, w.gainReductionMeter },
        { &widgets (e).mainFace.peakMeter, &e, w.peakMeter },
        { &widgets (e).bypassDimmer, &e, w.bypassDimmer },
        { &widgets (e).monoBackground, &e, w.monoBackground },
        { &widgets (e).advanced.advancedPanel, &e, w.advancedPanel },
        { &widgets (e).mainFace.clipModeSlider, &e, w.clipModeSlider },
        { &widgets (e).mainFace.clipModeLabel, &e, w.clipModeLabel },
        { &widgets (e).info.infoPanel, &e, w.infoPanel },
        { &widgets (e).tuning.tuningPanel, &e, w.tuningPanel },
        { &widgets (e).advanced.oversamplingButton, &widgets (e).advanced.advancedPanel, a.oversamplingButton },
        { &widgets (e).advanced.dualMonoButton, &widgets (e).advanced.advancedPanel, a.dualMonoButton },
        { &widgets (e).advanced.midSideButton, &widgets (e).advanced.advancedPanel, a.midSideButton },
        { &widgets (e).advanced.safeModeButton, &widgets (e).advanced.advancedPanel, a.safeModeButton },
        { &widgets (e).advanced.deltaButton, &widgets (e).advanced.advancedPanel, a.deltaButton },
        { &widgets (e).advanced.versionLabel, &widgets (e).advanced.advancedPanel, a.versionLabel },
        { &widgets (e).info.manualButton, &widgets (e).info.infoPanel, i.manualButton },
        { &widgets (e).info.websiteButton, &widgets (e).info.infoPanel, i.websiteButton },
        { &widgets (e).info.shortcutsButton, &widgets (e).info.infoPanel, i.shortcutsButton },
    };

    // Both checks stream the child's name, so a failure says which part moved or was added to the
    // wrong parent.
    for (const auto& r : rows)
    {
        EXPECT_EQ (r.child->getParentComponent(), r.parent) << r.child->getName();
        EXPECT_EQ (r.child->getBounds(), r.box.toRectangle()) << r.child->getName();
    }

    // The widgets' knobLabels and the table's knobLabels are matched by index, so both must list
    // the labels in the same order.
    for (size_t k = 0; k < widgets (e).mainFace.knobLabels.size(); ++k)
        EXPECT_EQ (widgets (e).mainFace.knobLabels[k].getBounds(), w.knobLabels[k].toRectangle()) << k;
}

TEST (EditorLayout, TheTableHoldsThePartsValuesAndTheLabelRule)
{
    const auto& w = layout::window;

    // The values at 752 x 480, checked against numbers read off the window's drawing.
    struct Row { const char* name; layout::Box box; juce::Rectangle<int> value; };
    // Each expected rectangle is x, y, width, height.
    const Row rows[] {
        { "previous", w.previousPresetButton, { 172, 15, 34, 34 } },
        { "bypass", w.bypassButton, { 654, 15, 50, 34 } },
        { "expander", w.expanderButton, { 608, 15, 34, 34 } },
        { "B", w.slotBButton, { 562, 15, 34, 34 } },
        { "A", w.slotAButton, { 528, 15, 34, 34 } },
        { "next", w.nextPresetButton, { 482, 15, 34, 34 } },
        { "display", w.presetDisplayButton, { 206, 15, 276, 34 } },
        { "dimmer", w.bypassDimmer, { 0, 64, 752, 416 } },
        { "advanced", w.advancedPanel, { 512, 72, 224, 256 } },
        { "clip label", w.clipModeLabel, { 224, 307, 308, 40 } },
        { "tuning", w.tuningPanel, { 12, 64, 728, 264 } },
        { "version", layout::advancedPanelChildren.versionLabel, { 16, 216, 192, 24 } },
    };

    for (const auto& r : rows)
        EXPECT_EQ (r.box.toRectangle(), r.value) << r.name;

    // Name labels: height e, lift f, bounds (x - 16, min (H - e, y + h + 8 - f), w + 32, e).
    struct LabelRow { int label; layout::Box control; int e, f; juce::Rectangle<int> value; };
    // Worked for the input knob: the row's x of 140 and width of 72 mean the knob sits at x 156
    // and is 40 wide. Its bottom, y plus height, is 295, because 295 + 8 - 20 = 283. That is under
    // the cap of 480 - 24 = 456, so the min keeps 283.
    const LabelRow labels[] {
        { layout::inLabel, w.inputKnob, 24, 20, { 140, 283, 72, 24 } },
        { layout::outLabel, w.outputKnob, 24, 20, { 540, 283, 72, 24 } },
        { layout::ceilingLabel, w.ceilingKnob, 40, 8, { 368, 240, 160, 40 } },
        { layout::driveLabel, w.driveKnob, 40, 8, { 224, 240, 160, 40 } },
        { layout::midLabel, w.midKnob, 24, 0, { 224, 408, 96, 24 } },
        { layout::sideLabel, w.sideKnob, 24, 0, { 432, 408, 96, 24 } },
    };

    for (const auto& l : labels)
    {
        const auto& c = l.control;
        // 480 is the table's window height H. byRule is rebuilt from the control alone, and the
        // next check confirms the table stores the same rectangle.
        const juce::Rectangle<int> byRule { c.x - 16, juce::jmin (480 - l.e, c.y + c.height + 8 - l.f), c.width + 32, l.e };
        EXPECT_EQ (byRule, l.value) << l.label;
        EXPECT_EQ (w.knobLabels[(size_t) l.label].toRectangle(), l.value) << l.label;
    }

    // In a short window the rule keeps a label inside it.
    const auto shortWindow = layout::editorLayout (752, 300);
    EXPECT_EQ (shortWindow.knobLabels[layout::midLabel].bottom(), 300);
}

TEST (EditorLayout, UnderADialogResizedMovesOnlyTheDialog)
{
    EditorFixture f;
    auto& e = f.open();
    // The drive knob's table position, kept so the test can check that it comes back once the
    // overlay is gone.
    const auto driveBounds = widgets (e).mainFace.driveKnob.getBounds();

    auto owned = std::make_unique<PlainOverlay>();
    auto* overlay = owned.get();
    e.showModalOverlay (std::move (owned));

    // Both the knob and the overlay are pushed off their layout, so resized has to act for either
    // to move. Only the overlay may move back, and it must fill the whole window.
    widgets (e).mainFace.driveKnob.setBounds (1, 2, 3, 4);
    overlay->setBounds (0, 0, 10, 10);
    e.resized();

    EXPECT_EQ (overlay->getBounds(), e.getLocalBounds());
    EXPECT_EQ (widgets (e).mainFace.driveKnob.getBounds(), juce::Rectangle<int> (1, 2, 3, 4));

    // With the overlay gone, resized lays out the main controls again and the knob returns to its
    // table rectangle.
    e.removeModalOverlay (overlay);
    e.resized();
    EXPECT_EQ (widgets (e).mainFace.driveKnob.getBounds(), driveBounds);
}

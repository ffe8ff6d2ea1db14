/*
 * Tests the processor's per-instance tuning block and editor flags through ProcessorHarness,
 * dereferenced with -> to reach the processor. The expected readbacks show the setters clamping or
 * replacing unusual input, and that saving or restoring host state neither carries nor resets
 * tuning.
 */
#include <gtest/gtest.h>

#include "support/ProcessorHarness.h"

using trovanello::test::ProcessorHarness;

// The processor's tuning accessor reaches its own tuning block; each instance has its own, and neither the
// host state nor a restore touches it.
TEST (TuningAccessors, EachInstanceHasItsOwnUnsavedTuningBlock)
{
    ProcessorHarness a, b;
    // Each value here is out of range or unusual; the reads below show what was stored, e.g. a
    // push of 12 reads back as 8 and a NaN cut-off as 0.
    a->tuning().setSaturationPush (12.0f);
    a->tuning().setExciter (-1.0f);
    a->tuning().setStereoMismatch (0.2f);
    a->tuning().setDriveOn (false);
    a->tuning().setModeAutoGainDb (10, -3.0f);
    a->tuning().setModeEqScale (3, 4.0f);
    a->tuning().setCurveCoefficient (4, 0.0f);
    a->tuning().setPreCurveHighPassHz (std::numeric_limits<float>::quiet_NaN());

    EXPECT_EQ (a->tuning().getSaturationPush(), 8.0f);
    EXPECT_EQ (a->tuning().getExciter(), 0.0f);
    EXPECT_EQ (a->tuning().getStereoMismatch(), 0.05f);
    EXPECT_FALSE (a->tuning().isDriveOn());
    EXPECT_EQ (a->tuning().getModeAutoGainDb (10), 0.0f);
    EXPECT_EQ (a->tuning().getModeAutoGainDb (9), -0.3f);
    EXPECT_EQ (a->tuning().getModeEqScale (3), 4.0f);
    EXPECT_EQ (a->tuning().getCurveCoefficient (4), 0.1f);
    EXPECT_EQ (a->tuning().getPreCurveHighPassHz(), 0.0f);

    // b was never set, so these are its defaults, unaffected by a's setters.
    EXPECT_EQ (b->tuning().getSaturationPush(), 2.5f);
    EXPECT_TRUE (b->tuning().isDriveOn());
    EXPECT_EQ (b->tuning().getModeEqScale (3), 2.0f);

    juce::MemoryBlock state;
    // a's saved state goes into b, yet b's tuning stays at its defaults.
    a->getStateInformation (state);
    b->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (b->tuning().getSaturationPush(), 2.5f);
    EXPECT_TRUE (b->tuning().isDriveOn());

    juce::MemoryBlock defaults;
    b->getStateInformation (defaults);
    // Restoring b's default state into a leaves a's changed tuning in place.
    a->setStateInformation (defaults.getData(), (int) defaults.getSize());
    EXPECT_EQ (a->tuning().getSaturationPush(), 8.0f);
    EXPECT_FALSE (a->tuning().isDriveOn());
}

TEST (TuningAccessors, EditorFlagsStoreTheirValue)
{
    ProcessorHarness p;
    // Defaults: shortcuts on, advanced panel closed.
    EXPECT_TRUE (p->getUiShortcutsEnabled());
    EXPECT_FALSE (p->getUiAdvPanelOpen());
    p->setUiShortcutsEnabled (false);
    p->setUiAdvPanelOpen (true);
    EXPECT_FALSE (p->getUiShortcutsEnabled());
    EXPECT_TRUE (p->getUiAdvPanelOpen());
}

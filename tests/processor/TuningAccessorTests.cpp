#include <gtest/gtest.h>

#include "support/ProcessorHarness.h"

using trovanello::test::ProcessorHarness;

// The processor's accessors reach its own tuning block; each instance has its own, and neither the
// host state nor a restore touches it.
TEST (TuningAccessors, EachInstanceHasItsOwnUnsavedTuningBlock)
{
    ProcessorHarness a, b;
    a->setSaturationPush (12.0f);
    a->setExciter (-1.0f);
    a->setStereoMismatch (0.2f);
    a->setDriveOn (false);
    a->setModeAutoGainDb (10, -3.0f);
    a->setModeEqScale (3, 4.0f);
    a->setCurveCoefficient (4, 0.0f);
    a->setPreCurveHighPassHz (std::numeric_limits<float>::quiet_NaN());

    EXPECT_EQ (a->getSaturationPush(), 8.0f);
    EXPECT_EQ (a->getExciter(), 0.0f);
    EXPECT_EQ (a->getStereoMismatch(), 0.05f);
    EXPECT_FALSE (a->isDriveOn());
    EXPECT_EQ (a->getModeAutoGainDb (10), 0.0f);
    EXPECT_EQ (a->getModeAutoGainDb (9), -0.3f);
    EXPECT_EQ (a->getModeEqScale (3), 4.0f);
    EXPECT_EQ (a->getCurveCoefficient (4), 0.1f);
    EXPECT_EQ (a->getPreCurveHighPassHz(), 0.0f);

    EXPECT_EQ (b->getSaturationPush(), 2.5f);
    EXPECT_TRUE (b->isDriveOn());
    EXPECT_EQ (b->getModeEqScale (3), 2.0f);

    juce::MemoryBlock state;
    a->getStateInformation (state);
    b->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (b->getSaturationPush(), 2.5f);
    EXPECT_TRUE (b->isDriveOn());

    juce::MemoryBlock defaults;
    b->getStateInformation (defaults);
    a->setStateInformation (defaults.getData(), (int) defaults.getSize());
    EXPECT_EQ (a->getSaturationPush(), 8.0f);
    EXPECT_FALSE (a->isDriveOn());
}

TEST (TuningAccessors, EditorFlagsStoreTheirValue)
{
    ProcessorHarness p;
    EXPECT_TRUE (p->getUiShortcutsEnabled());
    EXPECT_FALSE (p->getUiAdvPanelOpen());
    p->setUiShortcutsEnabled (false);
    p->setUiAdvPanelOpen (true);
    EXPECT_FALSE (p->getUiShortcutsEnabled());
    EXPECT_TRUE (p->getUiAdvPanelOpen());
}

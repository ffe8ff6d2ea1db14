#include "tests/processor/EngineRun.h"

#include "processor/engine/EngineParameters.h"

#include <gtest/gtest.h>

using namespace trovanello::test;

// The feel of the "Drive" knob: the first half of its travel covers a quarter of the drive, the
// second half the other three quarters.
TEST (DriveTaper, HalfTravelIsAQuarterOfTheDrive)
{
    const std::pair<float, float> table[] = { { -10.0f, 0.0f }, { 0.0f, 0.0f }, { 20.0f, 0.1f }, { 50.0f, 0.25f },
                                              { 60.0f, 0.4f },  { 80.0f, 0.7f }, { 100.0f, 1.0f }, { 130.0f, 1.0f } };
    for (const auto& [drive, tapered] : table)
        EXPECT_NEAR (EngineParameters::driveTaper (drive), tapered, 1.0e-6f) << drive;

    // What the kernel receives per sample once the 30 ms ramp has settled.
    for (const auto& [drive, tapered] : { std::pair { 30.0f, 0.15f }, std::pair { 75.0f, 0.625f } })
    {
        EngineRun run (48000.0, 2, { { "Drive", drive } });
        run.process (silence (2, 512), 512);
        EXPECT_NEAR (run.harness->engine.getControls().drive[511], tapered, 1.0e-6f) << drive;
    }
}

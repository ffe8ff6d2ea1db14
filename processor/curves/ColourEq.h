#pragma once

#include "processor/stereo/Biquad.h"
#include "processor/stereo/BiquadPair.h"

// The colour equaliser of each clip mode, after its curve: two peaking sections whose gains follow
// the drive, and for Tape a low-pass that closes with the drive. One set of sections per channel.
class ColourEq
{
public:
    static constexpr int kNumModes = 10;
    static constexpr int kMaxChannels = 2;

    // Per mode: two peaking sections (gain dB at full drive, frequency Hz, Q), and whether the
    // drive also closes the low-pass.
    struct Design
    {
        float gain1, frequency1, q1, gain2, frequency2, q2;
        bool driveClosesLowPass;
    };

    // Inline, so that a mode known at compile time folds the sections it skips away.
    static constexpr const Design& designFor (int mode) noexcept
    {
        return kDesigns[mode < 0 ? 0 : (mode > kNumModes - 1 ? kNumModes - 1 : mode)];
    }

    // Clears the sections and forgets their designs.
    void clear() noexcept;

    // Designs the sections for the mode at eqDrive (0..1) scaled by eqScale; nothing happens when
    // the last design is still close enough.
    void update (int mode, float eqDrive, double rate, float eqScale) noexcept;

    // One sample of one channel. A section whose table gain is 0 dB stays an exact identity from
    // rest, so it is skipped; the low-pass runs only while there is drive. Forced inline: with the
    // mode a constant at the call, the skipped sections fold away.
    TROVANELLO_ALWAYS_INLINE double process (double x, int channel, int mode, float drive) noexcept
    {
        const auto& design = designFor (mode);
        if (design.gain1 != 0.0f)
            x = peak1[channel].process (x);
        if (design.gain2 != 0.0f)
            x = peak2[channel].process (x);
        if (design.driveClosesLowPass && drive > 1.0e-6f)
            x = lowPass[channel].process (x);
        return x;
    }

    const Biquad& getSection (int channel, int section) const noexcept;   // 0, 1: peaks, 2: low-pass

    // Both channels' sections side by side, for a run of stereo samples: taken from the equaliser,
    // stepped with processStereo, and their states handed back with storeStereo. After an update in
    // the middle of a run, takeCoefficients brings the new design in without touching the states.
    struct StereoSections
    {
        BiquadPair peak1, peak2, lowPass;
    };

    StereoSections loadStereo() const noexcept
    {
        return { BiquadPair (peak1[0], peak1[1]), BiquadPair (peak2[0], peak2[1]), BiquadPair (lowPass[0], lowPass[1]) };
    }

    void takeCoefficients (StereoSections& sections) const noexcept
    {
        sections.peak1.loadCoefficients (peak1[0], peak1[1]);
        sections.peak2.loadCoefficients (peak2[0], peak2[1]);
        sections.lowPass.loadCoefficients (lowPass[0], lowPass[1]);
    }

    void storeStereo (const StereoSections& sections) noexcept
    {
        sections.peak1.storeStates (peak1[0], peak1[1]);
        sections.peak2.storeStates (peak2[0], peak2[1]);
        sections.lowPass.storeStates (lowPass[0], lowPass[1]);
    }

    // What process does, for both channels at once.
    TROVANELLO_ALWAYS_INLINE static BiquadPair::Double2 processStereo (StereoSections& sections, BiquadPair::Double2 x, int mode, float drive) noexcept
    {
        const auto& design = designFor (mode);
        if (design.gain1 != 0.0f)
            x = sections.peak1.process (x);
        if (design.gain2 != 0.0f)
            x = sections.peak2.process (x);
        if (design.driveClosesLowPass && drive > 1.0e-6f)
            x = sections.lowPass.process (x);
        return x;
    }

private:
    static constexpr Design kDesigns[kNumModes] {
        { 0.8f, 2800.0f, 0.65f, 0.0f, 1000.0f, 0.707f, false },   // Hard
        { 0.0f, 1000.0f, 0.707f, -0.4f, 9000.0f, 0.65f, false },  // Soft
        { 1.55f, 1500.0f, 0.5f, 0.0f, 1000.0f, 0.707f, false },   // Tube
        { 2.1f, 100.0f, 0.5f, -1.3f, 10000.0f, 0.5f, true },      // Tape
        { 1.8f, 1400.0f, 0.45f, 0.9f, 3500.0f, 0.55f, false },    // Diode
        { 2.2f, 1900.0f, 0.3f, 0.0f, 1000.0f, 0.707f, false },    // FET
        { 2.4f, 80.0f, 0.5f, 0.0f, 1000.0f, 0.707f, false },      // Iron
        { 1.4f, 3200.0f, 0.55f, -0.6f, 30.0f, 0.7f, false },      // Console
        { 3.2f, 94.0f, 0.3f, 2.8f, 5000.0f, 0.4f, false },        // Exciter
        { 2.4f, 1100.0f, 0.2f, 0.0f, 1000.0f, 0.707f, false },    // Crush
    };

    Biquad peak1[kMaxChannels], peak2[kMaxChannels], lowPass[kMaxChannels];

    struct
    {
        bool valid = false;
        int mode = -1;
        double rate = 0.0;
        float gain1 = 0.0f, gain2 = 0.0f, lowPassHz = 0.0f;
    } cache;
};

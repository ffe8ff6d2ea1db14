#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include "processor/stereo/Biquad.h"
#include "processor/curves/ColourEq.h"
#include "processor/curves/DspTuning.h"

// The character stage: normalises each sample to the ceiling, shapes it with the curve of the
// clip mode, colours it with the mode's equaliser, mixes it with its unshaped self by a
// drive-dependent amount, applies the mode's auto-gain, optionally removes DC and clamps it to
// the ceiling. Runs on the internal (possibly oversampled) block of one chunk, in place.
//
// Audio-thread safe: no allocation, no locks; all state is fixed-size and lives here.
class ClipKernel
{
public:
    static constexpr int kNumModes = 10;
    static constexpr int kMaxChannels = 2;

    enum Mode
    {
        hard = 0, soft, tube, tape, diode, fet, iron, console, exciter, crush
    };

    struct CurveParams
    {
        float wet = 0.0f, U = 0.0f;
        float k = 1.0f, nk = 1.0f, k2 = 1.0f, nk2 = 1.0f;
        float p1 = 0.0f, p2 = 0.0f, ls = 0.0f;

        // The inputs of the cached values; an impossible drive forces the first computation.
        float cachedDrive = -1.0f;
        bool cachedDriveSwitch = false;
        int cachedMode = -1;
        double cachedRate = -1.0;
    };

    // The chunk's per-sample values at the base rate, owned by the engine.
    struct PerSampleBuffers
    {
        const float* ceiling = nullptr;  // linear ceiling gain, at least 1e-7
        const float* drive = nullptr;    // tapered drive 0..1
        float* autoGain = nullptr;       // written here: linear auto-gain per base position
        int length = 0;                  // usable length of all three
    };

    ClipKernel() noexcept;

    // At preparation: clears everything, designs the DC filter banks at the internal rate and
    // takes the clip mode in use (no mode-change fade).
    void prepare (double internalRate, int clipMode) noexcept;

    // The kernel's share of a full DSP reset: mode state, envelopes, gain reduction, high-pass
    // states and the DC filter banks at the (new) internal rate.
    void resetKernelState (double internalRate) noexcept;

    // Forgets the memories and filter states of the curves, so a newly chosen curve starts from rest.
    void clearModeState() noexcept;

    // Stores the clip mode (clamped to 0..9) and clears the mode state when it changed.
    void setClipMode (int mode) noexcept;
    int getClipMode() const noexcept { return clipMode; }

    // Processes the first one or two channels of the internal block (factor x baseSamples samples)
    // in place and writes perSample.autoGain for the baseSamples base positions. Returns the
    // chunk's gain reduction per channel in dB (floor -60; right = left in mono). Does nothing
    // when the block is empty or too short, or a per-sample buffer is shorter than baseSamples.
    void runClipKernel (juce::dsp::AudioBlock<float> block, double internalRate, int factor, int baseSamples,
                        const PerSampleBuffers& perSample, bool dualMono, const DspTuning& tuning,
                        float& gainReductionLeftDb, float& gainReductionRightDb) noexcept;

    // Gain reduction of the last run (0 after a reset).
    float getGainReductionDb (int channel) const noexcept;

    // One sample of one channel through curve, equaliser, mix, auto-gain and DC filter stage;
    // x is normalised to the ceiling. Result in -1..1.
    float curveSample (float x, int mode, float drive, float envelopeLevel, float slew, float autoGain, int channel,
                       const DspTuning::Snapshot& snapshot) noexcept;

    const CurveParams& updateCurveParams (float drive, bool driveSwitch, int mode, double rate) noexcept;
    void updateColourEq (int mode, float eqDrive, double rate, float eqScale) noexcept;
    void initDcBanks (double rate) noexcept;

    static float knee (float x, float t, float p) noexcept;
    static constexpr bool isDcGroupMode (int mode) noexcept { return mode == diode || mode == fet || mode == iron || mode == crush; }
    static constexpr bool hasDcBlocker (int mode) noexcept { return mode == tube || mode == diode || mode == fet || mode == crush; }

    // Read-only views for inspection (tests, meters of the tuning panel).
    const Biquad& getColourSection (int channel, int section) const noexcept; // 0, 1: peaks, 2: low-pass
    bool isBankCrossfading() const noexcept { return bankFading; }
    float getDcFilterMix (int channel) const noexcept;

protected:
    // Computes the curves with the library's tanh and atan instead of the fast forms, so that the two
    // can be compared; chosen once per run, so the audio path pays nothing for it.
    bool useLibraryMath = false;

private:
    struct CurveState
    {
        float slewMemory = 0.0f, secondMemory = 0.0f, firstMemory = 0.0f;
        float dcIn = 0.0f, dcOut = 0.0f;
    };

    // What one run fixes before its sample passes.
    struct RunSetup
    {
        int mode = 0, factor = 1, numChannels = 0, numSamples = 0;
        bool stereo = false, preOn = false, postOn = false;
        double rate = 0.0;
        DspTuning::Snapshot snapshot {};
        int slewDistance = 1;
        float slewScale = 1.0f;
    };

    // One stage of at most kStageLength internal samples, and its first base position.
    struct StageSpan
    {
        int start, end, firstBase, firstSub;
    };

    // Per-chunk preparation: checks the block and buffers, takes the tuning, redesigns what moved,
    // writes the auto-gain, starts a DC filter crossfade on a mode change. False when nothing can run.
    bool prepareRun (const juce::dsp::AudioBlock<float>& block, double internalRate, int factor, int baseSamples,
                     const PerSampleBuffers& perSample, const DspTuning& tuning, RunSetup& run) noexcept;
    void detectorPassMono (const RunSetup& run, const StageSpan& span, const PerSampleBuffers& perSample,
                           const float* left) noexcept;
    void detectorPassStereo (const RunSetup& run, const StageSpan& span, const PerSampleBuffers& perSample, const float* left,
                             const float* right, bool dualMono) noexcept;
    template <class Math, int mode>
    void shapeCurveSpan (const RunSetup& run, const StageSpan& span, const PerSampleBuffers& perSample,
                         float& previousDrive) noexcept;
    template <class Math, int mode>
    void shapingPasses (const RunSetup& run, const StageSpan& span, const PerSampleBuffers& perSample,
                        float& previousDrive) noexcept;
    struct DriveRows;
    template <class Math, int mode>
    bool fillDriveRows (const RunSetup& run, const StageSpan& span, const PerSampleBuffers& perSample, float& previousDrive,
                        DriveRows& drive) noexcept;
    template <class Math, int mode>
    class CurvePass;
    template <int mode>
    void colourPass (const RunSetup& run, const StageSpan& span, const PerSampleBuffers& perSample) noexcept;
    void finalPass (const RunSetup& run, const StageSpan& span, const PerSampleBuffers& perSample, float* left, float* right,
                    float* ratio) noexcept;
    template <int mode>
    bool colourPassStereo (const RunSetup& run, const StageSpan& span, const PerSampleBuffers& perSample) noexcept;
    void finalPassSteadyStereo (const RunSetup& run, const StageSpan& span, float* left, float* right, float* ratio) noexcept;

    template <class Math>
    void runWithMath (juce::dsp::AudioBlock<float> block, double internalRate, int factor, int baseSamples,
                      const PerSampleBuffers& perSample, bool dualMono, const DspTuning& tuning,
                      float& gainReductionLeftDb, float& gainReductionRightDb) noexcept;
    template <class Math>
    float shapeSample (float x, int mode, float drive, float envelopeLevel, float slew, float autoGain, int channel,
                       const CurveParams& params, const DspTuning::Snapshot& snapshot) noexcept;
    template <class Math, int mode>
    void followDrive (float drive, int i, const RunSetup& run, float& previousDrive) noexcept;
    template <class Math, int mode>
    const CurveParams& updateCurveParamsWith (float drive, bool driveSwitch, double rate) noexcept;
    template <class Math>
    float shapeCurve (float x, int mode, float envelopeLevel, float slew, int channel, const CurveParams& params,
                      const DspTuning::Snapshot& snapshot) noexcept;
    float colourSample (float x, float shaped, int mode, float drive, float autoGain, int channel, float wet) noexcept;
    float dcFilterStage (float v, int channel) noexcept;
    void finishBankCrossfade() noexcept;

    int clipMode = 0;

    CurveState curveStates[kMaxChannels][kNumModes];
    CurveParams curveParams;
    float envelope[kMaxChannels] {};
    float slewRing[kMaxChannels][4] {};
    int slewRingIndex = 0;
    float previousSample[kMaxChannels] {};

    Biquad preCurveHighPass[kMaxChannels], postCurveHighPass[kMaxChannels];
    ColourEq colourEq;
    Biquad dcFilterBank[kMaxChannels][2];
    juce::SmoothedValue<float> dcMixSmoother[kMaxChannels], bankFadeSmoother[kMaxChannels];
    int activeBank = 0, nextBank = 1;
    bool bankFading = false;
    int bankFadeCountdown = 0;
    int lastMode = 0;

    double runRate = 44100.0;  // internal rate of the current run
    double envelopeRate = -1.0;
    float dcBlockCoefficient = 0.0f, envelopeAttackCoefficient = 0.0f, envelopeReleaseCoefficient = 0.0f;

    struct
    {
        float pre = -1.0f, post = -1.0f;
        double rate = -1.0;
    } highPassCache;

    double dcBankRate = -1.0;
    float gainReductionDb[kMaxChannels] {};

    // Per-sample values handed from one processing pass to the next.
    static constexpr int kStageLength = 64;
    struct
    {
        float normalised[kMaxChannels][kStageLength];
        float envelope[kMaxChannels][kStageLength];
        float slew[kMaxChannels][kStageLength];
        float shaped[kMaxChannels][kStageLength];
        float ceiling[kStageLength];   // linear ceiling of each internal sample
        float gain[kStageLength];      // auto-gain of each internal sample
        float wet[kStageLength]; // negative where there is no drive and the curve is bypassed
    } stage {};

    // The curve constants of each sample of a stage (CurveParams' U, k, nk, k2, nk2, p1, p2, ls).
    struct DriveRows
    {
        float values[8][kStageLength];
    };
};

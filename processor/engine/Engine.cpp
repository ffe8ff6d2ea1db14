/*
 * Runs the audio path one chunk at a time. Input is sanitised into a dry copy, then the pre-clip
 * stereo stage and clip kernel run, oversampled when a factor is active. After them come the
 * ceiling and safe limiters, latency alignment, the DC watchdog, delta listening, recovery fades,
 * the bypass mix with the oversampling switch's fade, and the meters. process splits a host buffer
 * at the prepared block size and at switch fade boundaries, stepping the switch between chunks.
 * dryBuffer carries each chunk's sanitised input to the later stages, and blockGainReductionDb
 * carries the kernel's reduction through the limiter to the meters. prepare must run before
 * process.
 */
#include "processor/engine/Engine.h"

#include <algorithm>
#include <cmath>

namespace
{
// 64 is about +36 dB above full scale; anything larger is replaced by silence.
constexpr float kMaxSampleMagnitude = 64.0f;

// Infinity fails the bound as well, so this one test rejects NaN, infinities and overlarge values
// alike.
inline bool isUsableSample (float x) noexcept
{
    // NaN fails every comparison, so it is caught here too.
    return std::abs (x) <= kMaxSampleMagnitude;
}

// Replaces non-finite and out-of-range samples by 0, and writes the result to `copy` as well when
// one is given (the dry copy, in the same pass); true when anything was replaced.
bool sanitise (juce::AudioBuffer<float>& buffer, juce::AudioBuffer<float>* copy = nullptr) noexcept
{
    bool replaced = false;

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        auto* data = buffer.getWritePointer (ch);
        // Without a copy, out aliases data, so the second store repeats the first and the loop
        // keeps one shape for both calls.
        auto* out = copy != nullptr ? copy->getWritePointer (ch) : data;

        const auto n = buffer.getNumSamples();

        // Branch-free, so that the loop vectorises.
        for (int i = 0; i < n; ++i)
        {
            const bool usable = isUsableSample (data[i]);
            const auto x = usable ? data[i] : 0.0f;
            data[i] = x;
            out[i] = x;
            // The flag gathers over all channels, so one bad sample anywhere marks the whole
            // buffer as repaired.
            replaced |= ! usable;
        }
    }

    return replaced;
}

// Multiplies every channel by a gain that moves per sample (a fade or a smoother's next value).
template <typename NextGain>
void multiplyByPerSampleGain (juce::AudioBuffer<float>& chunk, NextGain&& nextGain) noexcept
{
    auto* const* channels = chunk.getArrayOfWritePointers();
    const auto c = chunk.getNumChannels();
    for (int i = 0; i < chunk.getNumSamples(); ++i)
    {
        // One gain per sample frame, shared by every channel, so the smoother or fade steps
        // exactly once per sample whatever the channel count.
        const auto g = nextGain();
        for (int ch = 0; ch < c; ++ch)
            channels[ch][i] *= g;
    }
}
} // namespace

//==============================================================================
Engine::Engine (EngineHost& engineHost, MeterFeed& meterFeed)
    : host (engineHost), meters (meterFeed), oversampling (engineHost)
{
}

void Engine::prepare (double sampleRate, int channels, int maximumBlockSize, int oversamplingChoice)
{
    // A non-positive rate falls back to 44100; a positive one is rounded to the nearest float
    // before use.
    preparedSampleRate = sampleRate > 0.0 ? static_cast<double> (static_cast<float> (sampleRate)) : 44100.0;
    preparedChannels = juce::jmax (1, channels);
    // Buffers are sized for at least 8192 samples: a host maximum of 512 still gives 8192, so
    // process splits only longer buffers.
    preparedBlockSize = juce::jmax (maximumBlockSize, 8192);
    const auto rate = preparedSampleRate;
    const auto settings = host.readSettings();

    // The ceiling limiter is prepared first because the oversampling setup takes its lookahead
    // length.
    ceilingLimiter.prepare (rate);
    oversampling.prepare (rate, preparedChannels, preparedBlockSize, ceilingLimiter.getLookaheadLength(),
                          oversamplingChoice);

    // Delta listening ramps over 10 ms and starts at the current setting with no ramp.
    deltaSmoother.reset (rate, 0.01);
    deltaSmoother.setCurrentAndTargetValue (settings.deltaListen ? 1.0f : 0.0f);

    engineParameters.prepare (rate, settings.values, preparedBlockSize);
    // A negative mode from the host is stored as 0 here, while takeSettings later ignores negative
    // modes.
    clipMode = juce::jmax (0, settings.clipMode);

    safeLimiter.prepare (rate, settings.safeLimiterMode);
    stereoStage.prepare (rate, preparedBlockSize, settings.values.outputHpf, settings.values.outputLpf);
    clipKernel.prepare (internalRate(), clipMode);
    resetKernelAndLimiters (internalRate());

    // The dry buffer is reallocated only when its shape changes.
    if (dryBuffer.getNumChannels() != preparedChannels || dryBuffer.getNumSamples() != preparedBlockSize)
        dryBuffer.setSize (preparedChannels, preparedBlockSize);

    meters.clearLevels();
    dcWatchdog.clear();

    // The recovery fade-in ramps over 8 ms and starts at unity gain.
    recoveryGainSmoother.reset (rate, 0.008);
    recoveryGainSmoother.setCurrentAndTargetValue (1.0f);
}

void Engine::freeBuffers()
{
    // With an empty dry buffer, canRun and processChunk refuse every block until the next prepare.
    dryBuffer.setSize (0, 0);
    engineParameters.release();
}

void Engine::reset() noexcept
{
    // Clears everything, delay lines included, and restores unity recovery gain at once, with no
    // fade-in.
    resetKernelAndLimiters (internalRate());
    stereoStage.reset();
    oversampling.resetOversamplers();
    oversampling.resetDelayLines();
    recoveryGainSmoother.setCurrentAndTargetValue (1.0f);
}

//==============================================================================
void Engine::resetKernelAndLimiters (double rate) noexcept
{
    clipKernel.resetKernelState (rate);
    ceilingLimiter.reset();
    dcWatchdog.clear();
    safeLimiter.resetGains();
    // The reported reduction reads 0 dB until the kernel runs again.
    blockGainReductionDb = { 0.0f, 0.0f };
}

void Engine::clearStuckState() noexcept
{
    // The delay lines keep running, so the alignment holds.
    resetKernelAndLimiters (internalRate());
    stereoStage.reset();
    oversampling.resetActiveOversampler();
    dcWatchdog.clear();
}

void Engine::recoveryReset() noexcept
{
    // The delay lines are cleared too, so alignment restarts from zeros, and the fade back in
    // begins.
    resetKernelAndLimiters (internalRate());
    stereoStage.reset();
    oversampling.resetActiveOversampler();
    oversampling.resetDelayLines();
    dcWatchdog.clear();
    startRecoveryFadeIn();
}

void Engine::startRecoveryFadeIn() noexcept
{
    // Jumping to 0 and then setting the target makes the smoother ramp from 0 to 1 over the 8 ms
    // set in prepare.
    recoveryGainSmoother.setCurrentAndTargetValue (0.0f);
    recoveryGainSmoother.setTargetValue (1.0f);
}

void Engine::fadeOutAndMute (juce::AudioBuffer<float>& chunk, double rate) noexcept
{
    // A buffer flagged as cleared is already silent.
    if (chunk.hasBeenCleared())
        return;

    const auto n = chunk.getNumSamples();
    // The fade lasts 5 ms, limited to the chunk: at 48 kHz that is 240 samples, so a 512-sample
    // chunk ramps over 240 and is zero after, while a 128-sample chunk ramps over all 128 and ends
    // at 1/128 of full gain.
    const auto length = juce::jlimit (1, juce::jmax (1, n), (int) std::lround (0.005 * rate));

    for (int ch = 0; ch < chunk.getNumChannels(); ++ch)
    {
        auto* data = chunk.getWritePointer (ch);
        for (int k = 0; k < n; ++k)
            data[k] = k < length ? data[k] * (1.0f - (float) k / (float) length) : 0.0f;
    }
}

//==============================================================================
bool Engine::canRun (int numChannels, int numSamples) const noexcept
{
    // The channel count must match prepare exactly; the dry buffer only has to hold one chunk,
    // since process splits longer buffers.
    if (preparedBlockSize <= 0 || preparedChannels <= 0 || numChannels != preparedChannels)
        return false;
    return dryBuffer.getNumChannels() >= numChannels
           && dryBuffer.getNumSamples() >= juce::jmin (preparedBlockSize, numSamples);
}

// If the switch step makes the oversampling state take up a new choice, the kernel and limiters
// restart at the new internal rate.
void Engine::runSwitchController() noexcept
{
    oversamplingSwitch().switchController();
    if (oversampling.clearForNewChoice())
        resetKernelAndLimiters (internalRate());
}

void Engine::advanceSwitchHold (int chunkLength) noexcept
{
    oversamplingSwitch().advanceHold (chunkLength);
    if (oversampling.clearForNewChoice())
        resetKernelAndLimiters (internalRate());
}

void Engine::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto numSamples = buffer.getNumSamples();
    const auto numChannels = buffer.getNumChannels();
    auto& sw = oversamplingSwitch();

    runSwitchController();

    // A buffer that fits in one chunk while the switch is idle is processed whole, without the
    // hold step.
    if (numSamples <= preparedBlockSize && sw.isIdle())
    {
        processChunk (buffer);
        return;
    }

    auto* const* channels = buffer.getArrayOfWritePointers();

    for (int offset = 0; offset < numSamples;)
    {
        // 10000 samples with a block size of 8192 run as chunks of 8192 and 1808.
        auto length = juce::jmin (numSamples - offset, preparedBlockSize);

        // A fade ends exactly on a chunk boundary, where the switch can swap.
        if (sw.isFading())
            length = juce::jmin (length, juce::jmax (1, sw.getFadeCountdown()));

        // The chunk refers to the host's memory at this offset, so processing writes straight back
        // into buffer; jmax above keeps a zero countdown from giving an empty chunk.
        juce::AudioBuffer<float> chunk (channels, numChannels, offset, length);
        processChunk (chunk);
        offset += length;

        advanceSwitchHold (length);

        // The controller runs between chunks but not after the last; the next process call runs it
        // first.
        if (offset < numSamples)
            runSwitchController();
    }
}

//==============================================================================
void Engine::processChunk (juce::AudioBuffer<float>& chunk) noexcept
{
    const auto n = chunk.getNumSamples();
    const auto c = chunk.getNumChannels();

    // A chunk the buffers were not sized for is left as the host gave it, unprocessed.
    if (n <= 0 || c <= 0 || dryBuffer.getNumChannels() < c || dryBuffer.getNumSamples() < n
        || getControls().capacity() < n)
        return;

    // Input is sanitised and copied to dryBuffer before settings are read, so every later stage
    // sees only usable samples.
    const bool inputRepaired = sanitiseInputAndKeepDry (chunk);
    const auto settings = host.readSettings();
    takeSettings (settings);

    // Dual mono applies only with at least two channels.
    if (! runCorePath (chunk, settings.hostRate, c >= 2 && settings.dualMono))
    {
        fadeOutRefusedChunk (chunk, settings.hostRate);
        return;
    }

    const bool outputRepaired = limitAndAlign (chunk);
    watchdogDeltaAndRecovery (chunk, settings, inputRepaired, outputRepaired);

    // Any unusable sample after the bypass mix and switch fade sends the chunk to the muting
    // branch below.
    const bool finalRepaired = mixBypassAndSwitchFade (chunk, oversampling.dryDelay());
    publishMeters (chunk);

    if (finalRepaired)
    {
        // The gain reduction stays as published; only the peaks follow the muted result.
        fadeOutAndMute (chunk, settings.hostRate);
        // recoveryReset starts a fade-in, so the following chunks come back from silence over 8
        // ms.
        recoveryReset();
        float peakDb[2];
        measurePeaks (chunk, peakDb);
        meters.publishPeaks (peakDb);
    }
}

bool Engine::sanitiseInputAndKeepDry (juce::AudioBuffer<float>& chunk) noexcept
{
    const bool repaired = sanitise (chunk, &dryBuffer);
    // The watchdog restarts after any repaired input.
    if (repaired)
        dcWatchdog.clear();

    return repaired;
}

void Engine::takeSettings (const EngineSettings& settings) noexcept
{
    engineParameters.setTargets (settings.values, settings.hostRate);

    // A negative mode keeps the current one, and the kernel is told only of changes.
    if (settings.clipMode >= 0 && settings.clipMode != clipMode)
    {
        clipMode = settings.clipMode;
        clipKernel.setClipMode (clipMode);
    }

    safeLimiter.setMode (settings.safeLimiterMode, settings.hostRate);
}

// The dry signal faded out, when the oversampler refused the chunk.
void Engine::fadeOutRefusedChunk (juce::AudioBuffer<float>& chunk, double rate) noexcept
{
    // The sanitised dry input replaces whatever the core path left, and is then faded to silence.
    for (int ch = 0; ch < chunk.getNumChannels(); ++ch)
        chunk.copyFrom (ch, 0, dryBuffer, ch, 0, chunk.getNumSamples());

    fadeOutAndMute (chunk, rate);
    recoveryReset();

    // The switch's fade still steps once per sample, so its countdown stays in line with the chunk
    // boundaries process chose.
    multiplyByPerSampleGain (chunk, [this] { return oversamplingSwitch().nextSwitchFadeGain(); });

    // No reduction is reported for a refused chunk.
    blockGainReductionDb = { 0.0f, 0.0f };
    publishMeters (chunk);
}

// Safe limiter, then the delay that lines the choice up with the reported latency; true when
// an unusable sample had to be replaced on the way.
bool Engine::limitAndAlign (juce::AudioBuffer<float>& chunk) noexcept
{
    // Only the first two channels go through the safe limiter; the rest pass unchanged.
    auto* left = chunk.getWritePointer (0);
    auto* right = chunk.getNumChannels() > 1 ? chunk.getWritePointer (1) : nullptr;

    safeLimiter.process (left, right, chunk.getNumSamples());
    // Sanitising between the limiter and the alignment line keeps unusable samples out of the
    // line.
    const bool repaired = sanitise (chunk);

    // The alignment line only ever holds samples that passed here (or the zeros of a reset), so
    // what comes out of it needs no second look.
    oversampling.alignToReportedLatency (chunk);
    return repaired;
}

// The DC watchdog (on clean chunks only), delta listening, and the recovery fades: a fade-out
// after a stuck or repaired chunk, the fade back in afterwards.
void Engine::watchdogDeltaAndRecovery (juce::AudioBuffer<float>& chunk, const EngineSettings& settings,
                                       bool inputRepaired, bool outputRepaired) noexcept
{
    const auto dryDelay = oversampling.dryDelay();
    bool recoveryFade = false;

    // The watchdog runs only when neither side was repaired; delta listening runs in both branches
    // so its dry line keeps moving.
    if (! inputRepaired && ! outputRepaired)
    {
        recoveryFade = runDcWatchdog (chunk, settings);
        applyDelta (chunk, settings.deltaListen, dryDelay);
    }
    else
    {
        applyDelta (chunk, settings.deltaListen, dryDelay);

        // A repaired input alone brings no fade; a repaired output resets and fades.
        if (outputRepaired)
        {
            recoveryReset();
            recoveryFade = true;
        }
    }

    // A recovery fade mutes this chunk and restarts the fade-in; otherwise a fade-in still under
    // way, or resting just below 1, scales the chunk sample by sample.
    if (recoveryFade)
    {
        fadeOutAndMute (chunk, settings.hostRate);
        startRecoveryFadeIn();
    }
    else if (recoveryGainSmoother.isSmoothing() || recoveryGainSmoother.getCurrentValue() < 0.999999f)
    {
        multiplyByPerSampleGain (chunk, [this] { return recoveryGainSmoother.getNextValue(); });
    }
}

//==============================================================================
bool Engine::runCorePath (juce::AudioBuffer<float>& chunk, double rate, bool dualMono) noexcept
{
    const auto n = chunk.getNumSamples();
    const auto c = chunk.getNumChannels();
    auto* left = chunk.getWritePointer (0);
    auto* right = c > 1 ? chunk.getWritePointer (1) : nullptr;

    const auto& controls = getControls();
    const CeilingStageInputs ceilingInputs { controls.ceiling.data(), controls.output.data(), controls.msPost.data(),
                                             controls.mid.data(), controls.side.data(), dualMono };

    const auto factor = oversamplingSwitch().getEffectiveFactor();
    auto* oversampler = oversampling.activeOversampler();
    juce::dsp::AudioBlock<float> block (chunk);

    if (oversampler != nullptr)
    {
        // The oversampled path accepts only chunks within the prepared size and channel count;
        // anything else is refused and faded.
        if (n > preparedBlockSize || c != preparedChannels)
            return false;

        // Controls are expanded for the n base-rate samples, and the pre-clip stage runs before
        // upsampling.
        engineParameters.expandControls (n, right != nullptr);
        stereoStage.runPreClipStage (left, right, n, controls);

        auto up = oversampler->processSamplesUp (block);
        // The upsampled block must hold factor times n samples per channel; a mismatch resets the
        // oversampler and refuses the chunk.
        if ((int) up.getNumChannels() != c || (int) up.getNumSamples() != factor * n)
        {
            oversampler->reset();
            return false;
        }

        // The kernel runs at rate times factor on the upsampled block, with n passed as its base
        // length.
        runKernel (up, rate * factor, factor, n, dualMono);
        oversampler->processSamplesDown (block);
    }
    else
    {
        engineParameters.expandControls (n, right != nullptr);
        stereoStage.runPreClipStage (left, right, n, controls);
        runKernel (block, rate, 1, n, dualMono);

        // With choice 0 the zero clamp replaces the ceiling limiter, and the kernel's reduction
        // stays as the block's value.
        if (oversamplingSwitch().getActiveChoice() == 0)
        {
            CeilingLimiter::processZeroClamp (left, right, n, ceilingInputs);
            return true;
        }
    }

    // The limiter's reduction adds to the kernel's and floors at -60 dB: kernel -3 and limiter -2
    // give -5, while -50 and -20 give -60; in mono the right value copies the left.
    const auto kernelLeft = blockGainReductionDb[0], kernelRight = blockGainReductionDb[1];
    const auto limiter = ceilingLimiter.process (left, right, n, ceilingInputs);
    blockGainReductionDb[0] = juce::jmax (limiter.leftDb + kernelLeft, -60.0f);
    blockGainReductionDb[1] = right != nullptr ? juce::jmax (limiter.rightDb + kernelRight, -60.0f)
                                               : blockGainReductionDb[0];
    return true;
}

void Engine::runKernel (juce::dsp::AudioBlock<float> block, double rate, int factor, int baseSamples,
                        bool dualMono) noexcept
{
    const auto& controls = getControls();
    ClipKernel::PerSampleBuffers perSample;
    perSample.ceiling = controls.ceiling.data();
    perSample.drive = controls.drive.data();
    perSample.autoGain = engineParameters.autoGainControl();
    // The kernel is given the control arrays' full capacity as their length, not n.
    perSample.length = controls.capacity();

    float left = 0.0f, right = 0.0f;
    // The kernel's reductions for this block replace the previous ones.
    clipKernel.runClipKernel (block, rate, factor, baseSamples, perSample, dualMono, dspTuning, left, right);
    blockGainReductionDb = { left, right };
}

//==============================================================================
bool Engine::runDcWatchdog (const juce::AudioBuffer<float>& chunk, const EngineSettings& settings) noexcept
{
    const auto& sw = oversamplingSwitch();
    // While paused, whether by the host, during a switch or with too few dry channels, the
    // watchdog is cleared so it starts afresh when resumed.
    const bool paused = settings.watchdogPaused || ! sw.isIdle() || sw.isBusy()
                        || dryBuffer.getNumChannels() < chunk.getNumChannels();

    if (paused)
    {
        dcWatchdog.clear();
        return false;
    }

    // A mono chunk passes channel 0 as both sides.
    const float* processed[2] = { chunk.getReadPointer (0), chunk.getReadPointer (chunk.getNumChannels() > 1 ? 1 : 0) };
    const float* dry[2] = { dryBuffer.getReadPointer (0), dryBuffer.getReadPointer (dryBuffer.getNumChannels() > 1 ? 1 : 0) };

    // A negative result means nothing is stuck; otherwise the kernel state is cleared with the
    // delay lines kept, and the caller fades.
    if (dcWatchdog.process (processed, dry, juce::jmin (chunk.getNumChannels(), 2), chunk.getNumSamples(),
                            settings.hostRate) < 0)
        return false;

    clearStuckState();
    return true;
}

void Engine::applyDelta (juce::AudioBuffer<float>& chunk, bool deltaListen, int delay) noexcept
{
    deltaSmoother.setTargetValue (deltaListen ? 1.0f : 0.0f);

    const auto n = chunk.getNumSamples();
    const auto channels = juce::jmin (chunk.getNumChannels(), 2);

    // The delay is set again every chunk; only the first two channels have delta lines.
    for (int ch = 0; ch < channels; ++ch)
        oversampling.deltaDryLine (ch).setDelay (delay);

    // The dry line runs in every case, so that turning delta on finds it filled.
    if (! deltaSmoother.isSmoothing())
    {
        // With the smoother at rest one weight serves the whole chunk: weight 1 subtracts the
        // whole delayed dry, while 0 only feeds the line.
        const auto weight = deltaSmoother.getTargetValue();

        for (int ch = 0; ch < channels; ++ch)
        {
            auto& line = oversampling.deltaDryLine (ch);
            const auto* dry = dryBuffer.getReadPointer (ch);
            auto* data = chunk.getWritePointer (ch);

            if (weight > 0.0f)
                for (int i = 0; i < n; ++i)
                    data[i] -= weight * line.process (dry[i]);
            else
                line.push (dry, n);
        }
        return;
    }

    // While the weight ramps, it steps once per sample and each line processes every sample, even
    // where the weight is still 0.
    for (int i = 0; i < n; ++i)
    {
        const auto weight = deltaSmoother.getNextValue();

        for (int ch = 0; ch < channels; ++ch)
        {
            const auto delayedDry = oversampling.deltaDryLine (ch).process (dryBuffer.getSample (ch, i));

            if (weight > 0.0f)
                chunk.getWritePointer (ch)[i] -= weight * delayedDry;
        }
    }
}

bool Engine::mixBypassAndSwitchFade (juce::AudioBuffer<float>& chunk, int delay) noexcept
{
    const auto n = chunk.getNumSamples();
    const auto c = chunk.getNumChannels();
    const auto channels = juce::jmin (c, 2);
    auto& sw = oversamplingSwitch();
    auto& wetSmoother = engineParameters.wetSmoother;
    bool repaired = false;

    // Only the first two channels have bypass lines; their delay is set again every chunk.
    for (int ch = 0; ch < channels; ++ch)
        oversampling.bypassDryLine (ch).setDelay (delay);

    // Neither the bypass mix nor the switch fade moves (the usual case): one constant mix per
    // channel, and the fade's gain of 1 left out.
    if (! wetSmoother.isSmoothing() && sw.isIdle())
    {
        // The idle switch's gain is still taken once for a non-empty chunk, and its value is not
        // used.
        if (n > 0)
            sw.nextSwitchFadeGain();

        const auto wet = wetSmoother.getTargetValue();

        for (int ch = 0; ch < c; ++ch)
        {
            auto* data = chunk.getWritePointer (ch);

            if (ch < channels)
            {
                auto& line = oversampling.bypassDryLine (ch);
                const auto* dry = dryBuffer.getReadPointer (ch);

                // Wet at or below 1e-6 gives the delayed dry alone, copied in and delayed in
                // place; at 0.999999 or above the wet signal stays and dry only feeds the line;
                // between, wet 0.25 gives 0.75 times the delayed dry plus 0.25 times the wet.
                if (wet <= 1.0e-6f)
                {
                    std::copy (dry, dry + n, data);
                    line.process (data, n);
                }
                else if (wet < 0.999999f)
                    for (int i = 0; i < n; ++i)
                        data[i] = (1.0f - wet) * line.process (dry[i]) + wet * data[i];
                else
                    line.push (dry, n);
            }

            // Every channel, including any beyond the second, is checked, and bad samples become
            // 0.
            for (int i = 0; i < n; ++i)
            {
                const bool usable = isUsableSample (data[i]);
                data[i] = usable ? data[i] : 0.0f;
                repaired |= ! usable;
            }
        }

        return repaired;
    }

    // When either moves, wet mix and switch fade step once per sample frame, and the fade scales
    // all channels, not only the first two.
    for (int i = 0; i < n; ++i)
    {
        const auto wet = wetSmoother.getNextValue();
        const auto fade = sw.nextSwitchFadeGain();

        for (int ch = 0; ch < c; ++ch)
        {
            auto* data = chunk.getWritePointer (ch);
            auto y = data[i];

            if (ch < channels)
            {
                const auto aligned = oversampling.bypassDryLine (ch).process (dryBuffer.getSample (ch, i));

                if (wet <= 1.0e-6f)
                    y = aligned;
                else if (wet < 0.999999f)
                    y = (1.0f - wet) * aligned + wet * y;
            }

            y *= fade;

            if (! isUsableSample (y))
            {
                y = 0.0f;
                repaired = true;
            }

            data[i] = y;
        }
    }

    return repaired;
}

void Engine::measurePeaks (const juce::AudioBuffer<float>& chunk, float peakDb[2]) noexcept
{
    const auto channels = juce::jmin (chunk.getNumChannels(), 2);
    // A peak of 0.5 gives about -6.02 dB and silence the -100 dB floor; a mono chunk fills both
    // sides from channel 0.
    for (int ch = 0; ch < 2; ++ch)
        peakDb[ch] = juce::Decibels::gainToDecibels (chunk.getMagnitude (ch < channels ? ch : 0, 0, chunk.getNumSamples()),
                                                     -100.0f);
}

void Engine::publishMeters (const juce::AudioBuffer<float>& chunk) noexcept
{
    const auto channels = juce::jmin (chunk.getNumChannels(), 2);
    float peakDb[2], reductionDb[2];
    measurePeaks (chunk, peakDb);

    // Reductions are clamped to -60..0 dB for the meters; mono reports the left value on both
    // sides.
    for (int ch = 0; ch < 2; ++ch)
        reductionDb[ch] = juce::jlimit (-60.0f, 0.0f, blockGainReductionDb[(size_t) (ch < channels ? ch : 0)]);

    meters.publish (peakDb, reductionDb);
}

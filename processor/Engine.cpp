/*
 * Runs the audio engine of the processor. prepareToPlay builds both oversamplers, the limiters,
 * delay lines and scratch buffers for one block size. processBlock splits host blocks into chunks
 * no longer than that size, ending at switch-fade boundaries. processChunk then takes each chunk
 * through: sanitise, dry copy, parameter targets, the core path (pre-clip stage, oversampled clip
 * kernel, ceiling limiter), safe limiter, alignment delay, DC watchdog, delta listen, recovery
 * fade, and the bypass mix with the switch fade, before publishing meters. Any non-finite or
 * oversized sample triggers a reset and a fade to silence. The dryBuffer, the per-sample buffers
 * and blockGainReductionDb are shared state filled by earlier steps and read by later ones in the
 * same chunk. SwitchEnvironment exposes this state to the oversampling switch.
 */
#include "processor/PluginProcessor.h"

#include <cmath>

namespace
{
// Samples whose magnitude exceeds 64, about +36 dBFS, are treated as broken along with NaN and
// infinities.
constexpr float kMaxSampleMagnitude = 64.0f;

inline bool isUsableSample (float x) noexcept
{
    // NaN fails every comparison, so it is caught here too.
    return std::abs (x) <= kMaxSampleMagnitude;
}

// Replaces non-finite and out-of-range samples by 0; true when anything was replaced.
bool sanitise (juce::AudioBuffer<float>& buffer) noexcept
{
    bool replaced = false;

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        auto* data = buffer.getWritePointer (ch);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            if (! isUsableSample (data[i]))
            {
                data[i] = 0.0f;
                replaced = true;
            }
        }
    }

    return replaced;
}

int roundedLatency (const juce::dsp::Oversampling<float>* oversampler) noexcept
{
    // A null oversampler adds no latency; otherwise its latency is rounded to whole samples.
    return oversampler != nullptr ? (int) std::lround (oversampler->getLatencyInSamples()) : 0;
}
} // namespace

//==============================================================================
double TrovanelloAudioProcessor::currentRate() const noexcept
{
    const auto rate = getSampleRate();
    // Before the host has given a rate, 44100 stands in so time constants stay finite.
    return rate > 0.0 ? rate : 44100.0;
}

EngineParameterValues TrovanelloAudioProcessor::readEngineParameterValues() const noexcept
{
    // A missing parameter keeps the neutral default of the field.
    EngineParameterValues v;
    // Each raw parameter is an atomic pointer that may be null. Relaxed loads suffice because only
    // the current value is needed.
    auto read = [this] (RawParam which, float& field)
    {
        if (const auto* p = rawParameterValues[static_cast<size_t> (which)])
            field = p->load (std::memory_order_relaxed);
    };

    read (RawParam::input, v.input);
    read (RawParam::output, v.output);
    read (RawParam::ceiling, v.ceiling);
    read (RawParam::drive, v.drive);
    read (RawParam::midVolume, v.midVolume);
    read (RawParam::sideVolume, v.sideVolume);
    read (RawParam::msPostClip, v.msPostClip);
    read (RawParam::outputHPF, v.outputHpf);
    read (RawParam::outputLPF, v.outputLpf);
    read (RawParam::bypass, v.bypass);

    // The host's bypass button takes the same latency-aligned path as the plug-in's own "Bypass".
    if (hostBypassEngaged)
        v.bypass = 1.0f;

    return v;
}

//==============================================================================
void TrovanelloAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // Held for the whole preparation, including the slot capture below.
    const juce::ScopedLock lock (comparison().getStateLock());

    scheduleDefaultPresetLoad();

    // Cleared first so processBlock returns early while the members below are rebuilt.
    isPrepared.store (false);
    // fetch_add returns the old count, so +1 is the new one. A counter at 3 becomes 4 and the
    // current generation is 4.
    currentPrepareGeneration.store (prepareGenerationCounter.fetch_add (1) + 1);
    switchBusy.store (true);
    messagePoller.clearRequest();

    comparison().captureSlotsIfNeverCaptured();

    // The rate is rounded to float precision; a rate of zero or below becomes 44100.
    preparedSampleRate = sampleRate > 0.0 ? static_cast<double> (static_cast<float> (sampleRate)) : 44100.0;
    preparedChannels = juce::jmax (1, getTotalNumOutputChannels());
    // At least 8192 samples. Larger host blocks are split into chunks of this size in
    // processBlock.
    preparedBlockSize = juce::jmax (maximumExpectedSamplesPerBlock, 8192);
    const auto rate = preparedSampleRate;

    // Both oversamplers exist from here on, so a live switch only clears state. Their latencies
    // come from the framework's filter design and are read, not assumed.
    using Oversampler = juce::dsp::Oversampling<float>;
    // One stage doubles the rate, so x2 uses one stage and x4 uses two. The final true requests
    // integer latency, so roundedLatency loses nothing.
    for (auto [oversampler, stages] : { std::pair { &oversamplerX2, 1 }, std::pair { &oversamplerX4, 2 } })
    {
        *oversampler = std::make_unique<Oversampler> ((size_t) preparedChannels, (size_t) stages,
                                                      Oversampler::filterHalfBandPolyphaseIIR, true, true);
        (*oversampler)->initProcessing ((size_t) preparedBlockSize);
        (*oversampler)->reset();
    }

    // The limiter is prepared first because the plan below reads its lookahead.
    ceilingLimiter.prepare (rate);

    OversamplingPlan plan;
    plan.sampleRate = rate;
    plan.lookahead = ceilingLimiter.getLookaheadLength();
    plan.latencyX2 = roundedLatency (oversamplerX2.get());
    plan.latencyX4 = roundedLatency (oversamplerX4.get());

    const auto choice = OversamplingPlan::clampChoice ((int) getRawValue (RawParam::oversampling));
    oversamplingSwitch.prepare (plan, choice);
    switchBusy.store (true);
    // The choice just prepared is the one the host shows: a write-back left by an abandoned
    // switch would otherwise change it at the next unrelated poll.
    oversamplingWriteBackPending.store (false);

    // The same latency goes to the host and to both stored copies, so the switch starts from what
    // the host was actually told.
    const auto latency = oversamplingSwitch.getReportedLatency();
    latestPublishedLatency.store (latency);
    setLatencySamples (latency);
    latencyReportedToHost.store (latency);

    // Longest oversampler latency plus lookahead plus 8 spare samples. With a latency of 10 and a
    // lookahead of 64, the lines hold up to 82 samples.
    maxAlignDelaySamples = juce::jmax (0, plan.maxOversamplerLatency() + plan.lookahead + 8);
    // One channel per spec, because each delay line in the arrays serves a single channel.
    const juce::dsp::ProcessSpec lineSpec { rate, (juce::uint32) preparedBlockSize, 1 };

    for (auto* lines : { &alignDelay, &bypassDryDelay, &deltaDryDelay })
        for (auto& line : *lines)
        {
            line.setMaximumDelayInSamples (maxAlignDelaySamples);
            line.prepare (lineSpec);
            line.reset();
        }

    // A 10 ms ramp, started at the current delta-listen state without a fade.
    deltaSmoother.reset (rate, 0.01);
    deltaSmoother.setCurrentAndTargetValue (deltaListen.load() ? 1.0f : 0.0f);

    const auto values = readEngineParameterValues();
    engineParameters.prepare (rate, values);
    // Rounded and clamped to 0..9; a missing parameter gives mode 0.
    clipMode = rawParameterValues[static_cast<size_t> (RawParam::clipMode)] != nullptr
                   ? juce::jlimit (0, 9, (int) std::lround (getRawValue (RawParam::clipMode)))
                   : 0;

    safeLimiter.prepare (rate, (int) getRawValue (RawParam::safeLimiterMode));
    stereoStage.prepare (rate, preparedBlockSize, values.outputHpf, values.outputLpf);
    clipKernel.prepare (internalRate(), clipMode);
    resetKernelAndLimiters (internalRate());

    // Reallocated only when the shape changes.
    if (dryBuffer.getNumChannels() != preparedChannels || dryBuffer.getNumSamples() != preparedBlockSize)
        dryBuffer.setSize (preparedChannels, preparedBlockSize);
    // Sized to the block. processChunk skips any chunk longer than the shortest of these buffers.
    for (auto* buffer : { &ceilingPerSample, &drivePerSample, &autoGainPerSample, &msPostPerSample,
                          &midPerSample, &sidePerSample, &outputPerSample })
        buffer->assign (static_cast<size_t> (preparedBlockSize), 0.0f);

    for (auto& value : gainReductionDb)
        value.store (0.0f);
    // -100 dB matches the floor that publishOutputPeaks passes to gainToDecibels.
    for (auto& value : outputPeakDb)
        value.store (-100.0f);
    dcWatchdog.clear();

    // An 8 ms ramp for recovery fades, starting at unity gain.
    recoveryGainSmoother.reset (rate, 0.008);
    recoveryGainSmoother.setCurrentAndTargetValue (1.0f);

    // Set so that the first playing block after preparation starts from a full reset.
    transportStopSeen.store (true);
    isPrepared.store (true);
    switchBusy.store (false);
}

void TrovanelloAudioProcessor::releaseResources()
{
    isPrepared.store (false);
    // Records published under the old generation are ignored from now on.
    prepareGenerationCounter.fetch_add (1);
    stateReloadPending.store (false);
    oversamplingSwitch.cancel();
    switchBusy.store (false);
    latestPublishedLatency.store (0);
    // Publishes latency 0 with change id 0 under the current generation.
    latencyPublication.write ({ currentPrepareGeneration.load(), 0, 0 });
}

void TrovanelloAudioProcessor::reset()
{
    // Before prepareToPlay nothing is allocated to reset.
    if (! isPrepared.load())
        return;

    fullDspReset();
    // The reset just done covers the next play start, so processBlock does not repeat it.
    transportStopSeen.store (false);
}

//==============================================================================
void TrovanelloAudioProcessor::resetKernelAndLimiters (double rate) noexcept
{
    // Shared by every kind of reset; the gain-reduction meters also restart at 0 dB.
    clipKernel.resetKernelState (rate);
    ceilingLimiter.reset();
    dcWatchdog.clear();
    safeLimiter.resetGains();
    blockGainReductionDb = { 0.0f, 0.0f };
}

// Unlike recoveryReset, this resets both oversamplers and restores unity gain at once, with no
// ramp.
void TrovanelloAudioProcessor::fullDspReset() noexcept
{
    resetKernelAndLimiters (internalRate());
    stereoStage.reset();

    for (auto* oversampler : { oversamplerX2.get(), oversamplerX4.get() })
        if (oversampler != nullptr)
            oversampler->reset();

    for (auto* lines : { &alignDelay, &bypassDryDelay, &deltaDryDelay })
        for (auto& line : *lines)
            line.reset();

    recoveryGainSmoother.setCurrentAndTargetValue (1.0f);
}

void TrovanelloAudioProcessor::recoveryReset() noexcept
{
    resetKernelAndLimiters (internalRate());
    stereoStage.reset();

    const auto factor = oversamplingSwitch.getEffectiveFactor();
    // Factor 1 runs without an oversampler, so nothing is reset in that case.
    if (auto* active = factor == 4 ? oversamplerX4.get() : (factor == 2 ? oversamplerX2.get() : nullptr))
        active->reset();

    for (auto* lines : { &alignDelay, &bypassDryDelay, &deltaDryDelay })
        for (auto& line : *lines)
            line.reset();

    dcWatchdog.clear();
    // Gain restarts at 0 and ramps to 1 over the 8 ms set in prepareToPlay, so output resumes
    // without a click.
    recoveryGainSmoother.setCurrentAndTargetValue (0.0f);
    recoveryGainSmoother.setTargetValue (1.0f);
}

void TrovanelloAudioProcessor::fadeOutAndMute (juce::AudioBuffer<float>& chunk) const noexcept
{
    // A buffer flagged as cleared is already silent.
    if (chunk.hasBeenCleared())
        return;

    const auto n = chunk.getNumSamples();
    // A linear fade over 5 ms, then zeros. At 48000 Hz that is 240 samples. In a 100-sample chunk
    // the fade is cut to 100, so the last sample keeps 1 - 99/100 = 0.01.
    const auto length = juce::jlimit (1, juce::jmax (1, n), (int) std::lround (0.005 * currentRate()));

    for (int ch = 0; ch < chunk.getNumChannels(); ++ch)
    {
        auto* data = chunk.getWritePointer (ch);
        for (int k = 0; k < n; ++k)
            data[k] = k < length ? data[k] * (1.0f - (float) k / (float) length) : 0.0f;
    }
}

//==============================================================================
void TrovanelloAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Denormals flush to zero for the whole block, which keeps decaying filter tails cheap.
    juce::ScopedNoDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();
    const auto numChannels = buffer.getNumChannels();
    if (numSamples < 1 || numChannels < 1 || ! isPrepared.load (std::memory_order_acquire))
        return;
    // A channel count other than the prepared one passes the buffer through untouched.
    if (preparedBlockSize <= 0 || preparedChannels <= 0 || numChannels != preparedChannels)
        return;
    if (dryBuffer.getNumChannels() < numChannels || dryBuffer.getNumSamples() < juce::jmin (preparedBlockSize, numSamples))
        return;

    // Transport: a start after a stop begins from clean DSP state.
    TransportState transport = 0;
    // 0 means no playhead or position, 1 means stopped, 2 means playing or recording.
    if (auto* playHead = getPlayHead())
        if (const auto position = playHead->getPosition())
            transport = (position->getIsPlaying() || position->getIsRecording()) ? 2 : 1;

    transportState.store (transport, std::memory_order_relaxed);
    ++transportPollBlockCounter;

    if (transport == 1)
        transportStopSeen.store (true, std::memory_order_relaxed);
    else if (transport == 2 && transportStopSeen.exchange (false))
        fullDspReset();

    // The controller runs once before any audio of the block, and again between chunks below.
    oversamplingSwitch.switchController();

    // Fast path: the block fits in one chunk and no switch is in progress.
    if (numSamples <= preparedBlockSize && oversamplingSwitch.isIdle())
    {
        processChunk (buffer);
        return;
    }

    auto* const* channels = buffer.getArrayOfWritePointers();

    for (int offset = 0; offset < numSamples;)
    {
        auto length = juce::jmin (numSamples - offset, preparedBlockSize);

        // A fade ends exactly on a chunk boundary, where the switch can swap.
        if (oversamplingSwitch.isFading())
            length = juce::jmin (length, juce::jmax (1, oversamplingSwitch.getFadeCountdown()));

        // Refers to the host buffer at this offset without copying, so processing writes straight
        // into it.
        juce::AudioBuffer<float> chunk (channels, numChannels, offset, length);
        processChunk (chunk);
        offset += length;

        oversamplingSwitch.advanceHold (length);

        // After the last chunk, the next block's call at the top takes over.
        if (offset < numSamples)
            oversamplingSwitch.switchController();
    }
}

void TrovanelloAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // The wrapper calls this instead of processBlock while the host's bypass button is on. The
    // host still delays the track by the reported latency, so the input must come out delayed by
    // it, with the same crossfade as the plug-in's own "Bypass" and without touching that parameter.
    hostBypassEngaged = true;
    // hostBypassEngaged is true only for this call: readEngineParameterValues forces bypass and
    // runDcWatchdog pauses while it is set.
    processBlock (buffer, midi);
    hostBypassEngaged = false;
}

//==============================================================================
namespace
{
// Multiplies every channel by a gain that moves per sample (a fade or a smoother's next value).
template <typename NextGain>
void multiplyByPerSampleGain (juce::AudioBuffer<float>& chunk, NextGain&& nextGain) noexcept
{
    auto* const* channels = chunk.getArrayOfWritePointers();
    const auto c = chunk.getNumChannels();
    for (int i = 0; i < chunk.getNumSamples(); ++i)
    {
        // Called once per sample, not per channel, so a smoother advances one step per sample
        // whatever the channel count.
        const auto g = nextGain();
        for (int ch = 0; ch < c; ++ch)
            channels[ch][i] *= g;
    }
}
} // namespace

void TrovanelloAudioProcessor::processChunk (juce::AudioBuffer<float>& chunk)
{
    const auto n = chunk.getNumSamples();
    const auto c = chunk.getNumChannels();

    if (n <= 0 || c <= 0 || dryBuffer.getNumChannels() < c || dryBuffer.getNumSamples() < n)
        return;

    // If any per-sample buffer is shorter than the chunk, the chunk passes through unprocessed.
    for (const auto* perSample : { &ceilingPerSample, &drivePerSample, &autoGainPerSample, &msPostPerSample,
                                   &midPerSample, &sidePerSample, &outputPerSample })
        if ((int) perSample->size() < n)
            return;

    const auto rate = currentRate();

    // 1-2: sanitised input and its dry copy.
    const bool inputRepaired = sanitise (chunk);
    // Repaired input breaks the watchdog's history, and the watchdog is also skipped for this
    // chunk below.
    if (inputRepaired)
        dcWatchdog.clear();

    // Copied after sanitising, so the dry path never carries NaN into the delta or bypass mixes.
    for (int ch = 0; ch < c; ++ch)
        dryBuffer.copyFrom (ch, 0, chunk, ch, 0, n);

    // 3: parameter snapshot.
    engineParameters.setTargets (readEngineParameterValues(), rate);

    if (rawParameterValues[static_cast<size_t> (RawParam::clipMode)] != nullptr)
    {
        const auto mode = juce::jlimit (0, 9, (int) std::lround (getRawValue (RawParam::clipMode)));
        // The kernel is told only about an actual change.
        if (mode != clipMode)
        {
            clipMode = mode;
            clipKernel.setClipMode (clipMode);
        }
    }

    safeLimiter.setMode ((int) getRawValue (RawParam::safeLimiterMode), rate);
    // Dual mono needs two channels and the parameter above 0.5.
    const bool dualMono = c >= 2 && getRawValue (RawParam::dualMono) > 0.5f;

    // 4-5: the core path, or the dry signal faded out when the oversampler refused the chunk.
    if (! runCorePath (chunk, rate, dualMono))
    {
        // Fallback: the dry input, faded to silence, then a reset whose recovery ramp starts on
        // the next chunk.
        for (int ch = 0; ch < c; ++ch)
            chunk.copyFrom (ch, 0, dryBuffer, ch, 0, n);

        fadeOutAndMute (chunk);
        recoveryReset();

        // The switch fade still advances one step per sample, so its countdown stays in step with
        // the chunks processBlock cuts.
        multiplyByPerSampleGain (chunk, [this] { return oversamplingSwitch.nextSwitchFadeGain(); });

        blockGainReductionDb = { 0.0f, 0.0f };
        publishMeters (chunk);
        return;
    }

    auto* left = chunk.getWritePointer (0);
    auto* right = c > 1 ? chunk.getWritePointer (1) : nullptr;

    // 6-9: safe limiter, then the delay that lines the choice up with the reported latency.
    safeLimiter.process (left, right, n);
    // Sanitises again after the limiter and remembers the result.
    bool outputRepaired = sanitise (chunk);

    // Clamped to the lines' capacity. Pushing then popping each sample delays it by exactly
    // alignment samples; only the first two channels are delayed.
    const auto alignment = juce::jmin (oversamplingSwitch.getAlignmentDelay(), maxAlignDelaySamples);
    if (alignment > 0)
    {
        for (int ch = 0; ch < juce::jmin (c, 2); ++ch)
        {
            auto& line = alignDelay[(size_t) ch];
            line.setDelay ((float) alignment);
            auto* data = chunk.getWritePointer (ch);

            for (int i = 0; i < n; ++i)
            {
                line.pushSample (0, data[i]);
                data[i] = line.popSample (0);
            }
        }
    }

    // sanitise is the left operand so it always runs; reversed, a true outputRepaired would skip
    // it.
    outputRepaired = sanitise (chunk) || outputRepaired;

    // 10-12: watchdog, delta listen and recovery fades.
    const auto dryDelay = juce::jlimit (0, maxAlignDelaySamples, oversamplingSwitch.getReportedLatency());
    bool recoveryFade = false;

    // The watchdog only judges clean chunks. applyDelta runs in both branches because it pushes
    // every dry sample into its delay line, and skipping a chunk would misalign that line.
    if (! inputRepaired && ! outputRepaired)
    {
        recoveryFade = runDcWatchdog (chunk, rate);
        applyDelta (chunk, dryDelay);
    }
    else
    {
        applyDelta (chunk, dryDelay);

        // Only repaired output triggers a recovery fade; repaired input alone does not.
        if (outputRepaired)
        {
            recoveryReset();
            recoveryFade = true;
        }
    }

    if (recoveryFade)
    {
        // This chunk fades to silence, and the following chunks ramp back up from 0.
        fadeOutAndMute (chunk);
        recoveryGainSmoother.setCurrentAndTargetValue (0.0f);
        recoveryGainSmoother.setTargetValue (1.0f);
    }
    else if (recoveryGainSmoother.isSmoothing() || recoveryGainSmoother.getCurrentValue() < 0.999999f)
    {
        multiplyByPerSampleGain (chunk, [this] { return recoveryGainSmoother.getNextValue(); });
    }

    // 13-15: latency-aligned bypass mix, switch fade, meters.
    const bool finalRepaired = mixBypassAndSwitchFade (chunk, dryDelay);
    publishMeters (chunk);

    // true when the final mix had to zero a sample.
    if (finalRepaired)
    {
        // The gain reduction stays as published; only the peaks follow the muted result.
        fadeOutAndMute (chunk);
        recoveryReset();
        publishOutputPeaks (chunk);
        // A second count, so meter readers notice that the peaks changed.
        meterBlockCounter.fetch_add (1, std::memory_order_acq_rel);
    }
}

//==============================================================================
bool TrovanelloAudioProcessor::runCorePath (juce::AudioBuffer<float>& chunk, double rate, bool dualMono) noexcept
{
    const auto n = chunk.getNumSamples();
    const auto c = chunk.getNumChannels();
    auto* left = chunk.getWritePointer (0);
    auto* right = c > 1 ? chunk.getWritePointer (1) : nullptr;

    const PerSampleOutputs perSample { ceilingPerSample.data(), drivePerSample.data(), msPostPerSample.data(),
                                       midPerSample.data(), sidePerSample.data(), outputPerSample.data() };
    const CeilingStageInputs ceilingInputs { ceilingPerSample.data(), outputPerSample.data(), msPostPerSample.data(),
                                             midPerSample.data(), sidePerSample.data(), dualMono };

    const auto factor = oversamplingSwitch.getEffectiveFactor();
    // Factor 4 or 2 selects an oversampler; factor 1 gives null and the native-rate path.
    auto* oversampler = factor == 4 ? oversamplerX4.get() : (factor == 2 ? oversamplerX2.get() : nullptr);
    juce::dsp::AudioBlock<float> block (chunk);

    if (oversampler != nullptr)
    {
        // A mismatched chunk fails before any state is touched.
        if (n > preparedBlockSize || c != preparedChannels)
            return false;

        // The pre-clip stage runs at the base rate and fills the per-sample buffers the kernel and
        // limiter read.
        stereoStage.runPreClipStage (left, right, n, engineParameters, perSample);

        auto up = oversampler->processSamplesUp (block);
        // The upsampled block must hold factor * n samples. At x4, n = 512 needs 2048; anything
        // else resets the oversampler and falls back to dry.
        if ((int) up.getNumChannels() != c || (int) up.getNumSamples() != factor * n)
        {
            oversampler->reset();
            return false;
        }

        // Runs at the oversampled rate. n is passed so per-sample buffers, which are base-rate
        // length, are indexed correctly.
        runKernel (up, rate * factor, factor, n, dualMono);
        // Writes back through block into the chunk.
        oversampler->processSamplesDown (block);
    }
    else
    {
        stereoStage.runPreClipStage (left, right, n, engineParameters, perSample);
        runKernel (block, rate, 1, n, dualMono);

        // Choice 0 uses the zero clamp in place of the ceiling limiter, so the meters keep the
        // kernel's reduction alone.
        if (oversamplingSwitch.getActiveChoice() == 0)
        {
            CeilingLimiter::processZeroClamp (left, right, n, ceilingInputs);
            return true;
        }
    }

    // The kernel's reduction from runKernel is added to the limiter's and floored at -60 dB;
    // kernel -3 with limiter -2 shows -5. Mono copies left into right.
    const auto kernelLeft = blockGainReductionDb[0], kernelRight = blockGainReductionDb[1];
    const auto limiter = ceilingLimiter.process (left, right, n, ceilingInputs);
    blockGainReductionDb[0] = juce::jmax (limiter.leftDb + kernelLeft, -60.0f);
    blockGainReductionDb[1] = right != nullptr ? juce::jmax (limiter.rightDb + kernelRight, -60.0f)
                                               : blockGainReductionDb[0];
    return true;
}

void TrovanelloAudioProcessor::runKernel (juce::dsp::AudioBlock<float> block, double rate, int factor,
                                          int baseSamples, bool dualMono) noexcept
{
    ClipKernel::PerSampleBuffers perSample;
    perSample.ceiling = ceilingPerSample.data();
    perSample.drive = drivePerSample.data();
    perSample.autoGain = autoGainPerSample.data();
    // The shortest of the three buffers, so the kernel cannot index past any of them.
    perSample.length = (int) juce::jmin (ceilingPerSample.size(), drivePerSample.size(), autoGainPerSample.size());

    float left = 0.0f, right = 0.0f;
    clipKernel.runClipKernel (block, rate, factor, baseSamples, perSample, dualMono, dspTuning, left, right);
    blockGainReductionDb = { left, right };
}

//==============================================================================
bool TrovanelloAudioProcessor::runDcWatchdog (const juce::AudioBuffer<float>& chunk, double rate) noexcept
{
    // The watchdog pauses during offline rendering, either bypass, an active or busy oversampling
    // switch, or a dry buffer short of channels. A pause clears its state so counting restarts
    // afterwards.
    const bool paused = isNonRealtime() || getRawValue (RawParam::bypass) > 0.5f || hostBypassEngaged
                        || ! oversamplingSwitch.isIdle()
                        || switchBusy.load (std::memory_order_relaxed) || dryBuffer.getNumChannels() < chunk.getNumChannels();

    if (paused)
    {
        dcWatchdog.clear();
        return false;
    }

    // Mono repeats channel 0 so both pointers are valid; process reads only as many channels as it
    // is given.
    const float* processed[2] = { chunk.getReadPointer (0), chunk.getReadPointer (chunk.getNumChannels() > 1 ? 1 : 0) };
    const float* dry[2] = { dryBuffer.getReadPointer (0), dryBuffer.getReadPointer (dryBuffer.getNumChannels() > 1 ? 1 : 0) };

    // A negative result means nothing fired.
    if (dcWatchdog.process (processed, dry, juce::jmin (chunk.getNumChannels(), 2), chunk.getNumSamples(), rate) < 0)
        return false;

    // A stuck state: clear it (the delay lines keep running, so alignment holds).
    resetKernelAndLimiters (internalRate());
    stereoStage.reset();

    const auto factor = oversamplingSwitch.getEffectiveFactor();
    if (auto* active = factor == 4 ? oversamplerX4.get() : (factor == 2 ? oversamplerX2.get() : nullptr))
        active->reset();

    dcWatchdog.clear();
    // true makes processChunk fade this chunk out and ramp the next ones back in.
    return true;
}

void TrovanelloAudioProcessor::applyDelta (juce::AudioBuffer<float>& chunk, int delay) noexcept
{
    // The target follows deltaListen; the weight moves per sample over the 10 ms ramp set in
    // prepareToPlay.
    deltaSmoother.setTargetValue (deltaListen.load (std::memory_order_relaxed) ? 1.0f : 0.0f);

    const auto n = chunk.getNumSamples();
    const auto channels = juce::jmin (chunk.getNumChannels(), 2);

    for (int ch = 0; ch < channels; ++ch)
        deltaDryDelay[(size_t) ch].setDelay ((float) delay);

    for (int i = 0; i < n; ++i)
    {
        // One weight per sample, shared by both channels.
        const auto weight = deltaSmoother.getNextValue();

        for (int ch = 0; ch < channels; ++ch)
        {
            auto& line = deltaDryDelay[(size_t) ch];
            // Dry samples are pushed even at weight 0, so the line is already filled when delta
            // listen turns on.
            line.pushSample (0, dryBuffer.getSample (ch, i));
            const auto delayedDry = line.popSample (0);

            // Output becomes processed minus the weighted, aligned dry signal.
            if (weight > 0.0f)
                chunk.getWritePointer (ch)[i] -= weight * delayedDry;
        }
    }
}

bool TrovanelloAudioProcessor::mixBypassAndSwitchFade (juce::AudioBuffer<float>& chunk, int delay) noexcept
{
    const auto n = chunk.getNumSamples();
    const auto c = chunk.getNumChannels();
    const auto channels = juce::jmin (c, 2);
    bool repaired = false;

    for (int ch = 0; ch < channels; ++ch)
        bypassDryDelay[(size_t) ch].setDelay ((float) delay);

    for (int i = 0; i < n; ++i)
    {
        // Both smoothers advance once per sample, before the channel loop.
        const auto wet = engineParameters.wetSmoother.getNextValue();
        const auto fade = oversamplingSwitch.nextSwitchFadeGain();

        for (int ch = 0; ch < c; ++ch)
        {
            auto* data = chunk.getWritePointer (ch);
            auto y = data[i];

            if (ch < channels)
            {
                auto& line = bypassDryDelay[(size_t) ch];
                line.pushSample (0, dryBuffer.getSample (ch, i));
                const auto aligned = line.popSample (0);

                // Wet at or below 1e-6 gives the aligned dry alone. Between that and 0.999999 it
                // crossfades, so wet 0.25 gives 0.75 dry + 0.25 processed. Above that the
                // processed sample is kept.
                if (wet <= 1.0e-6f)
                    y = aligned;
                else if (wet < 0.999999f)
                    y = (1.0f - wet) * aligned + wet * y;
            }

            // The switch fade applies to every channel. Channels beyond the second get no dry mix.
            y *= fade;

            // A final check, so nothing unusable reaches the host.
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

void TrovanelloAudioProcessor::publishOutputPeaks (const juce::AudioBuffer<float>& chunk) noexcept
{
    const auto channels = juce::jmin (chunk.getNumChannels(), 2);

    for (int ch = 0; ch < 2; ++ch)
    {
        // Both meter slots are always written; mono copies channel 0 into the second.
        const auto peak = chunk.getMagnitude (ch < channels ? ch : 0, 0, chunk.getNumSamples());
        // Silence reads -100 dB.
        outputPeakDb[(size_t) ch].store (juce::Decibels::gainToDecibels (peak, -100.0f), std::memory_order_relaxed);
    }
}

void TrovanelloAudioProcessor::publishMeters (const juce::AudioBuffer<float>& chunk) noexcept
{
    publishOutputPeaks (chunk);

    const auto channels = juce::jmin (chunk.getNumChannels(), 2);
    for (int ch = 0; ch < 2; ++ch)
        gainReductionDb[(size_t) ch].store (juce::jlimit (-60.0f, 0.0f, blockGainReductionDb[(size_t) (ch < channels ? ch : 0)]),
                                            std::memory_order_relaxed);

    // Incremented after the meter stores; as an acq_rel operation, a reader that acquires the new
    // count also sees those values.
    meterBlockCounter.fetch_add (1, std::memory_order_acq_rel);
}

//==============================================================================
// Live oversampling switch: the processor's side.
int TrovanelloAudioProcessor::SwitchEnvironment::requestedChoice() noexcept
{
    // The raw parameter value, truncated to int.
    return (int) owner.getRawValue (RawParam::oversampling);
}

bool TrovanelloAudioProcessor::SwitchEnvironment::consumeStateReload() noexcept
{
    // exchange consumes the flag, so one pending reload is reported once.
    return owner.stateReloadPending.exchange (false);
}

std::uint64_t TrovanelloAudioProcessor::SwitchEnvironment::newChangeId() noexcept
{
    // fetch_add returns the old count, so each call yields the new one, one higher than the last.
    return owner.latencyChangeCounter.fetch_add (1) + 1;
}

void TrovanelloAudioProcessor::SwitchEnvironment::publishLatency (int latency, std::uint64_t changeId) noexcept
{
    owner.publishLatency (latency, changeId);
}

int TrovanelloAudioProcessor::SwitchEnvironment::latencyReportedToHost() noexcept
{
    return owner.latencyReportedToHost.load (std::memory_order_relaxed);
}

bool TrovanelloAudioProcessor::SwitchEnvironment::isPrepared() noexcept
{
    return owner.isPrepared.load (std::memory_order_relaxed);
}

// The choice is ignored: both oversamplers and all delay lines reset, since the new choice may use
// either one.
void TrovanelloAudioProcessor::SwitchEnvironment::resetForNewChoice (int) noexcept
{
    for (auto* oversampler : { owner.oversamplerX2.get(), owner.oversamplerX4.get() })
        if (oversampler != nullptr)
            oversampler->reset();

    owner.resetKernelAndLimiters (owner.internalRate());

    for (auto* lines : { &owner.alignDelay, &owner.bypassDryDelay, &owner.deltaDryDelay })
        for (auto& line : *lines)
            line.reset();
}

void TrovanelloAudioProcessor::SwitchEnvironment::requestWriteBack (int choice) noexcept
{
    // The index is stored before the pending flag and the poll, so a reader that sees pending also
    // sees this choice.
    owner.oversamplingWriteBackIndex.store (choice);
    owner.oversamplingWriteBackPending.store (true);
    owner.messagePoller.raise();
}

std::uint32_t TrovanelloAudioProcessor::SwitchEnvironment::writeBacksApplied() noexcept
{
    return owner.oversamplingWriteBacksApplied.load();
}

void TrovanelloAudioProcessor::publishLatency (int latency, std::uint64_t changeId) noexcept
{
    // Negative latencies are clamped to 0.
    latency = juce::jmax (latency, 0);
    latestPublishedLatency.store (latency, std::memory_order_relaxed);
    // Tagged with the prepare generation and change id, so readers can drop records from an
    // earlier preparation.
    latencyPublication.write ({ currentPrepareGeneration.load (std::memory_order_relaxed), changeId, latency });
    // Wakes the message-thread poller that reads the publication.
    messagePoller.raise();
}

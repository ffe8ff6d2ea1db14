/*
 * Maps each oversampling choice to a factor and latency for the prepared rate, and runs a live
 * switch between choices on the audio thread. switchController() runs once per chunk and starts or
 * retargets a switch. nextSwitchFadeGain() runs once per sample and walks fade-out, silence, and
 * fade-in; the choice is swapped only in silence, at the next controller pass. advanceHold()
 * counts down the processed audio, and if a switch has not settled in half a second,
 * expireSwitchHold() reverts to the earlier choice and asks the message thread to write it back to
 * the parameter. Latency changes leave through the environment, each tagged with a fresh change
 * id.
 */
#include "processor/oversampling/OversamplingSwitch.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kMaxInternalRate = 192000.0;
constexpr float kFullGain = 0.999999f;
} // namespace

//==============================================================================
int OversamplingPlan::factorFor (int choice) const noexcept
{
    // A rate that is zero, negative or NaN fails this test, and every choice then runs at factor
    // 1.
    if (! (sampleRate > 0.0))
        return 1;

    int base = choice <= 0 ? 1 : (choice == 1 ? 2 : 4);

    // The factor is halved until the internal rate fits. At 48 kHz choice 2 keeps 4 (exactly
    // 192000). At 96 kHz it drops to 2, and at 192 kHz to 1.
    while (base > 1 && base * sampleRate > kMaxInternalRate)
        base /= 2;

    return base;
}

int OversamplingPlan::oversamplerLatencyFor (int factor) const noexcept
{
    return factor == 4 ? latencyX4 : (factor == 2 ? latencyX2 : 0);
}

int OversamplingPlan::maxOversamplerLatency() const noexcept
{
    // The latency of whatever factor choice 2 reaches at this rate; it is 0 once that factor is 1.
    return oversamplerLatencyFor (factorFor (2));
}

int OversamplingPlan::latencyFor (int choice) const noexcept
{
    // Choices 1 and 2 report the same latency by construction; only choice 0 reports none.
    return choice <= 0 ? 0 : maxOversamplerLatency() + lookahead;
}

int OversamplingPlan::alignmentDelayFor (int choice) const noexcept
{
    // With latencyX2 = 3, latencyX4 = 7 and lookahead 13 at 44.1 kHz, choice 1 has its own delay
    // 16 against a reported 20, so it is aligned by 4. Choice 2 is aligned by 0.
    const auto ownDelay = oversamplerLatencyFor (factorFor (choice)) + (choice > 0 ? lookahead : 0);
    return std::max (0, latencyFor (choice) - ownDelay);
}

//==============================================================================
int OversamplingSwitch::holdLength() const noexcept
{
    // Half a second at the plan's rate, for example 22050 samples at 44.1 kHz.
    return std::max (1, (int) std::lround (0.5 * plan.sampleRate));
}

int OversamplingSwitch::requested() noexcept
{
    // The write-back count first: once it has moved, the parameter already shows the old choice.
    const auto writeBacks = awaitingWriteBack ? environment.writeBacksApplied() : 0u;
    const auto choice = OversamplingPlan::clampChoice (environment.requestedChoice());

    // While the host still shows the abandoned choice, the switch keeps its current target instead
    // of taking that choice up again. Once the write-back count moves, requests pass through
    // again.
    if (awaitingWriteBack)
    {
        if (writeBacks != writeBacksAtAbandon)
            awaitingWriteBack = false;
        else if (choice == abandonedChoice)
            return switchPending ? pendingChoice : activeOversamplingChoice;
    }

    return choice;
}

void OversamplingSwitch::publish (int latency, std::uint64_t changeId) noexcept
{
    environment.publishLatency (latency, changeId);
}

void OversamplingSwitch::prepare (const OversamplingPlan& newPlan, int choice) noexcept
{
    plan = newPlan;
    activeOversamplingChoice = OversamplingPlan::clampChoice (choice);
    effectiveFactor = plan.factorFor (activeOversamplingChoice);
    reportedLatencySamples = plan.latencyFor (activeOversamplingChoice);
    // 15 ms of fade, for example lround (661.5) = 662 samples at 44.1 kHz.
    switchFadeLength = std::max (1, (int) std::lround (0.015 * plan.sampleRate));
    freshStateRequested = false;
    cancel();
    prepared = true;
}

void OversamplingSwitch::release() noexcept
{
    // With prepared cleared, a later state reload only drops the pending switch; it neither
    // publishes a latency nor fades.
    cancel();
    prepared = false;
}

void OversamplingSwitch::cancel() noexcept
{
    pendingChoice = previousChoice = activeOversamplingChoice;
    switchPending = false;
    pendingChangeId = publishedChangeId = 0;
    switchFadeCountdown = switchHoldCountdown = 0;
    switchState = OversamplingSwitchState::idle;
    switchFadeGain = 1.0f;
    awaitingWriteBack = false;
    switchBusy.store (false, std::memory_order_relaxed);
}

void OversamplingSwitch::switchController() noexcept
{
    if (environment.consumeStateReload())
        resyncAfterStateLoad();

    // Re-arms a hold that has run out, so that a switch in flight always has a deadline.
    if (switchState != OversamplingSwitchState::idle && switchHoldCountdown <= 0)
        switchHoldCountdown = holdLength();

    const auto wanted = requested();
    const auto target = switchPending ? pendingChoice : activeOversamplingChoice;
    const auto active = activeOversamplingChoice;

    // At 192 kHz, for example, choices 1 and 2 both run at factor 1 with equal latency and
    // alignment, so moving between them is taken without a fade.
    const bool nothingAudibleChanges = plan.factorFor (active) == plan.factorFor (wanted)
                                       && plan.latencyFor (active) == plan.latencyFor (wanted)
                                       && plan.alignmentDelayFor (active) == plan.alignmentDelayFor (wanted);

    if (wanted != target && nothingAudibleChanges)
    {
        // A new id supersedes any latency already published for the switch that is dropped here.
        // The id is also sent when the host shows a stale latency.
        if (switchPending || switchState != OversamplingSwitchState::idle || switchFadeGain < kFullGain
            || environment.latencyReportedToHost() != reportedLatencySamples)
            publish (reportedLatencySamples, newChangeId());

        activeOversamplingChoice = pendingChoice = previousChoice = wanted;
        switchPending = false;
        pendingChangeId = publishedChangeId = 0;
        switchHoldCountdown = 0;

        if (switchState != OversamplingSwitchState::idle || switchFadeGain < kFullGain)
        {
            startSwitchFadeIn();
        }
        else
        {
            switchState = OversamplingSwitchState::idle;
            switchFadeCountdown = 0;
            switchBusy.store (false, std::memory_order_relaxed);
        }

        return;
    }

    if (wanted != target)
    {
        // Only the first request of a chain records where it started, so an abandoned chain
        // returns to the choice it began from.
        if (! switchPending)
            previousChoice = active;

        pendingChoice = wanted;
        switchPending = true;
        pendingChangeId = newChangeId();
        switchBusy.store (true, std::memory_order_relaxed);
        switchHoldCountdown = holdLength();

        if (switchState == OversamplingSwitchState::idle || switchState == OversamplingSwitchState::fadingIn)
        {
            // An interrupted fade-in fades out from where it is.
            switchState = OversamplingSwitchState::fadingOut;
            const auto gain = std::clamp (switchFadeGain, 0.0f, 1.0f);
            // The fade-out starts from the present gain: at gain 0.5 with a fade length of 662 it
            // takes 331 samples.
            switchFadeCountdown = std::max (1, (int) std::ceil ((float) switchFadeLength * gain));
        }
    }

    if (switchState == OversamplingSwitchState::silentSwap && switchPending)
    {
        // The latency is published once per change id, and only when the new choice alters it.
        if (pendingChangeId != publishedChangeId
            && plan.latencyFor (pendingChoice) != plan.latencyFor (activeOversamplingChoice))
            publish (plan.latencyFor (pendingChoice), pendingChangeId);

        publishedChangeId = pendingChangeId;
        applyPendingChoice();
        switchFadeCountdown = switchFadeLength;
        switchState = OversamplingSwitchState::fadingIn;
        switchFadeGain = 0.0f;
    }
    else if (switchState == OversamplingSwitchState::idle && ! switchPending && wanted == activeOversamplingChoice)
    {
        switchBusy.store (false, std::memory_order_relaxed);
    }
}

float OversamplingSwitch::nextSwitchFadeGain() noexcept
{
    const auto step = 1.0f / (float) switchFadeLength;

    switch (switchState)
    {
        case OversamplingSwitchState::idle:
            switchFadeGain = 1.0f;
            return 1.0f;

        case OversamplingSwitchState::fadingOut:
            --switchFadeCountdown;
            switchFadeGain = std::max (switchFadeGain - step, 0.0f);

            // At silence the state stays at silentSwap, and the gain stays 0, until the next
            // switchController() pass applies the choice on a chunk boundary.
            if (switchFadeCountdown < 1 || switchFadeGain <= 0.0f)
            {
                switchState = OversamplingSwitchState::silentSwap;
                switchFadeGain = 0.0f;
                return 0.0f;
            }

            return switchFadeGain;

        case OversamplingSwitchState::silentSwap:
            return 0.0f;

        case OversamplingSwitchState::fadingIn:
            --switchFadeCountdown;
            switchFadeGain = std::min (switchFadeGain + step, 1.0f);

            if (switchFadeCountdown < 1 || switchFadeGain >= 1.0f)
            {
                switchFadeGain = 1.0f;
                switchState = OversamplingSwitchState::idle;
                switchFadeCountdown = 0;

                // The switch stays busy if a further request arrived during the fade-in.
                if (! switchPending && requested() == activeOversamplingChoice)
                    switchBusy.store (false, std::memory_order_relaxed);
            }

            return switchFadeGain;
    }

    return switchFadeGain;
}

void OversamplingSwitch::applyPendingChoice() noexcept
{
    if (! switchPending)
        return;

    const auto choice = OversamplingPlan::clampChoice (pendingChoice);
    const auto factor = plan.factorFor (choice);
    const auto latency = plan.latencyFor (choice);
    // Only a change of factor or latency asks for fresh state; a change that keeps both keeps the
    // running filters.
    const bool changed = factor != effectiveFactor || latency != reportedLatencySamples;

    activeOversamplingChoice = choice;
    effectiveFactor = factor;
    reportedLatencySamples = latency;

    if (changed)
        freshStateRequested = true;

    switchPending = false;
}

void OversamplingSwitch::startSwitchFadeIn() noexcept
{
    const auto gain = std::clamp (switchFadeGain, 0.0f, 1.0f);

    if (gain >= kFullGain)
    {
        switchFadeGain = 1.0f;
        switchState = OversamplingSwitchState::idle;
        switchFadeCountdown = switchHoldCountdown = 0;
        switchBusy.store (false, std::memory_order_relaxed);
        return;
    }

    switchState = OversamplingSwitchState::fadingIn;
    // The fade-in covers only the gain still missing: from 0.25 with length 662 that is ceil
    // (496.5) = 497 samples.
    switchFadeCountdown = std::max (1, (int) std::ceil ((1.0f - gain) * (float) switchFadeLength));
    switchHoldCountdown = holdLength();
    switchBusy.store (true, std::memory_order_relaxed);
}

void OversamplingSwitch::expireSwitchHold() noexcept
{
    const auto previous = OversamplingPlan::clampChoice (previousChoice);
    // The choice being given up is the pending one if any, else the one already applied.
    abandonedChoice = switchPending ? pendingChoice : activeOversamplingChoice;

    pendingChoice = previous;
    switchPending = true;

    if (plan.latencyFor (previous) != plan.latencyFor (activeOversamplingChoice))
        publish (plan.latencyFor (previous), newChangeId());

    // The earlier choice is applied at once, with no silence, and then faded in from the present
    // gain.
    applyPendingChoice();
    switchFadeCountdown = switchHoldCountdown = 0;
    startSwitchFadeIn();

    // When the abandoned choice equals the earlier one, the host already shows the right value and
    // nothing needs to be ignored.
    awaitingWriteBack = abandonedChoice != previous;
    // The count is read before the request, so that the completed write-back shows as a change.
    writeBacksAtAbandon = environment.writeBacksApplied();
    environment.requestWriteBack (previous);
}

void OversamplingSwitch::resyncAfterStateLoad() noexcept
{
    // The active choice is kept. The next controller pass reads the loaded parameter through
    // requested() and switches to it if it differs.
    pendingChoice = previousChoice = activeOversamplingChoice;
    switchPending = false;
    pendingChangeId = publishedChangeId = 0;
    switchFadeCountdown = switchHoldCountdown = 0;

    if (prepared)
    {
        publish (reportedLatencySamples, newChangeId());
        startSwitchFadeIn();
    }
}

void OversamplingSwitch::advanceHold (int chunkLength) noexcept
{
    if (switchState == OversamplingSwitchState::idle)
        return;

    if (switchHoldCountdown <= 0)
        switchHoldCountdown = holdLength();

    // For example, with a hold of 22050 and chunks of 512, the 44th chunk brings the count below
    // zero and abandons the switch.
    switchHoldCountdown -= chunkLength;

    if (switchHoldCountdown <= 0)
        expireSwitchHold();
}

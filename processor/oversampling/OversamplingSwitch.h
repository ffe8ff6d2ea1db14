#pragma once

#include <atomic>
#include <cstdint>

// What each "Oversampling" choice means at one sample rate: its internal factor (the internal
// rate never exceeds 192 kHz), its latency and the extra delay that makes the smaller factor
// line up with the larger one, so "HQ" and "ULTRA" always report the same latency.
struct OversamplingPlan
{
    double sampleRate = 44100.0;
    int lookahead = 13;
    int latencyX2 = 0;   // rounded latencies of the two oversamplers, read from the framework
    int latencyX4 = 0;

    static int clampChoice (int choice) noexcept { return choice < 0 ? 0 : (choice > 2 ? 2 : choice); }

    int factorFor (int choice) const noexcept;
    int oversamplerLatencyFor (int factor) const noexcept;
    int maxOversamplerLatency() const noexcept;
    int latencyFor (int choice) const noexcept;
    int alignmentDelayFor (int choice) const noexcept;
};

enum class OversamplingSwitchState : std::int32_t
{
    idle = 0,
    fadingOut = 1,
    silentSwap = 2,
    fadingIn = 3
};

// Live change of the oversampling choice on the audio thread: fade to silence, swap on a
// chunk boundary, fade back in; the new latency goes to the message thread through the
// environment. Changes that alter nothing audible (same factor, latency and alignment)
// are taken at once.
class OversamplingSwitch
{
public:
    // What a switch needs from the plug-in around it.
    struct Environment
    {
        virtual ~Environment() = default;
        virtual int requestedChoice() noexcept = 0;          // "Oversampling" as the host shows it
        virtual bool consumeStateReload() noexcept = 0;      // a state or slot replaced the parameters
        virtual void publishLatency (int latency, std::uint64_t changeId) noexcept = 0;
        virtual int latencyReportedToHost() noexcept = 0;
        virtual void requestWriteBack (int choice) noexcept = 0;
        // Counts completed write-backs; lets the switch ignore the stale host value meanwhile.
        virtual std::uint32_t writeBacksApplied() noexcept = 0;
    };

    explicit OversamplingSwitch (Environment& environmentToUse) : environment (environmentToUse) {}

    // Preparation: takes the choice without a fade, idle at full gain.
    void prepare (const OversamplingPlan& plan, int choice) noexcept;
    // Cancels any switch.
    void cancel() noexcept;
    // releaseResources: cancels any switch; a state load then waits for the next preparation.
    void release() noexcept;

    void switchController() noexcept;
    float nextSwitchFadeGain() noexcept;
    void expireSwitchHold() noexcept;
    void resyncAfterStateLoad() noexcept;
    // After each chunk of a running switch: counts the hold down and abandons the switch when
    // it has not completed within half a second of processed audio.
    void advanceHold (int chunkLength) noexcept;

    int getActiveChoice() const noexcept { return activeOversamplingChoice; }
    int getEffectiveFactor() const noexcept { return effectiveFactor; }
    int getReportedLatency() const noexcept { return reportedLatencySamples; }
    int getAlignmentDelay() const noexcept { return plan.alignmentDelayFor (activeOversamplingChoice); }
    OversamplingSwitchState getState() const noexcept { return switchState; }
    bool isIdle() const noexcept { return switchState == OversamplingSwitchState::idle; }
    bool isFading() const noexcept
    {
        return switchState == OversamplingSwitchState::fadingOut || switchState == OversamplingSwitchState::fadingIn;
    }
    int getFadeCountdown() const noexcept { return switchFadeCountdown; }
    int getHoldCountdown() const noexcept { return switchHoldCountdown; }
    int getFadeLength() const noexcept { return switchFadeLength; }
    float getFadeGain() const noexcept { return switchFadeGain; }
    bool isSwitchPending() const noexcept { return switchPending; }
    // Raised while a switch runs (the DC watchdog pauses then).
    bool isBusy() const noexcept { return switchBusy.load (std::memory_order_relaxed); }

    // True once after a change of factor or latency: the oversamplers, the kernel, the limiters and
    // the delay lines must start the new choice from clean state before the next chunk.
    bool takeFreshStateRequest() noexcept
    {
        const auto requested = freshStateRequested;
        freshStateRequested = false;
        return requested;
    }

private:
    int holdLength() const noexcept;
    int requested() noexcept;
    void applyPendingChoice() noexcept;
    void startSwitchFadeIn() noexcept;
    void publish (int latency, std::uint64_t changeId) noexcept;

    std::uint64_t newChangeId() noexcept { return ++changeIds; }

    Environment& environment;
    OversamplingPlan plan;
    std::atomic<bool> switchBusy { false };
    bool prepared = false;
    bool freshStateRequested = false;
    std::uint64_t changeIds = 0;   // never reset: ids stay unique across preparations

    int activeOversamplingChoice = 0;
    int effectiveFactor = 1;
    int reportedLatencySamples = 0;

    OversamplingSwitchState switchState = OversamplingSwitchState::idle;
    int pendingChoice = 0;
    bool switchPending = false;
    int previousChoice = 0;
    std::uint64_t pendingChangeId = 0;
    std::uint64_t publishedChangeId = 0;

    int switchFadeLength = 1;
    int switchFadeCountdown = 0;
    int switchHoldCountdown = 0;
    float switchFadeGain = 1.0f;

    // After an abandoned switch the host still shows the abandoned choice until the
    // message thread writes the old one back; requests for it are ignored until then.
    bool awaitingWriteBack = false;
    int abandonedChoice = 0;
    std::uint32_t writeBacksAtAbandon = 0;
};

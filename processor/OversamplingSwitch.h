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
    // The processor side of a switch.
    struct Environment
    {
        virtual ~Environment() = default;
        virtual int requestedChoice() noexcept = 0;          // "Oversampling" as the host shows it
        virtual bool consumeStateReload() noexcept = 0;      // a state or slot replaced the parameters
        virtual std::uint64_t newChangeId() noexcept = 0;
        virtual void publishLatency (int latency, std::uint64_t changeId) noexcept = 0;
        virtual int latencyReportedToHost() noexcept = 0;
        virtual bool isPrepared() noexcept = 0;
        // Factor or latency changed: clear oversamplers, kernel, limiter and delay lines.
        virtual void resetForNewChoice (int choice) noexcept = 0;
        virtual void requestWriteBack (int choice) noexcept = 0;
        // Counts completed write-backs; lets the switch ignore the stale host value meanwhile.
        virtual std::uint32_t writeBacksApplied() noexcept = 0;
    };

    // busyFlag: raised while a switch runs (the DC watchdog pauses then); owned by the caller,
    // which also raises it while it prepares.
    OversamplingSwitch (Environment& environmentToUse, std::atomic<bool>& busyFlag)
        : switchBusy (busyFlag), environment (environmentToUse)
    {
    }

    // Preparation: takes the choice without a fade, idle at full gain.
    void prepare (const OversamplingPlan& plan, int choice) noexcept;
    // releaseResources: cancels any switch.
    void cancel() noexcept;

    void switchController() noexcept;
    float nextSwitchFadeGain() noexcept;
    void expireSwitchHold() noexcept;
    void resyncAfterStateLoad() noexcept;
    // After each chunk of a running switch: counts the hold down and abandons the switch when
    // it has not completed within half a second of processed audio.
    void advanceHold (int chunkLength) noexcept;

    const OversamplingPlan& getPlan() const noexcept { return plan; }
    int getActiveChoice() const noexcept { return activeOversamplingChoice; }
    int getEffectiveFactor() const noexcept { return effectiveFactor; }
    int getActiveOversamplerLatency() const noexcept { return activeOversamplerLatency; }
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
    int getPendingChoice() const noexcept { return pendingChoice; }

    std::atomic<bool>& switchBusy;

private:
    int holdLength() const noexcept;
    int requested() noexcept;
    void applyPendingChoice() noexcept;
    void startSwitchFadeIn() noexcept;
    void publish (int latency, std::uint64_t changeId) noexcept;

    Environment& environment;
    OversamplingPlan plan;

    int activeOversamplingChoice = 0;
    int effectiveFactor = 1;
    int activeOversamplerLatency = 0;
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

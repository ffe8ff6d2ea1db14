#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

namespace kovRIX::rt
{
// Runs a callback on the message thread on the next tick after any thread asked for it.
// Asking is one atomic store, so the audio thread may do it.
class MessageThreadPoller : public juce::Timer
{
public:
    explicit MessageThreadPoller (std::function<void()> callbackToRun);
    ~MessageThreadPoller() override;

    void raise() noexcept { requestFlag.store (true, std::memory_order_release); }
    void clearRequest() noexcept { requestFlag.store (false, std::memory_order_release); }
    bool isRequested() const noexcept { return requestFlag.load (std::memory_order_acquire); }

    void timerCallback() override;

    std::function<void()> callback;
    std::atomic<bool> requestFlag { false };
};
} // namespace kovRIX::rt

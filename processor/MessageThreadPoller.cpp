#include "processor/MessageThreadPoller.h"

namespace kovRIX::rt
{
MessageThreadPoller::MessageThreadPoller (std::function<void()> callbackToRun)
    : callback (std::move (callbackToRun))
{
    jassert (callback != nullptr);
}

MessageThreadPoller::~MessageThreadPoller()
{
    stopTimer();
    requestFlag.store (false);
    callback = nullptr;
}

void MessageThreadPoller::timerCallback()
{
    // Cleared before the run, so a request raised by the callback itself runs on the next tick.
    if (requestFlag.exchange (false, std::memory_order_acq_rel) && callback != nullptr)
        callback();
}
} // namespace kovRIX::rt

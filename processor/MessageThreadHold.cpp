#include "MessageThreadHold.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

MessageThreadHold::MessageThreadHold (std::chrono::milliseconds limit)
{
    const auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    // True on the message thread itself and where a framework lock is held already.
    if (mm == nullptr || mm->currentThreadHasLockedMessageManager())
        return;

    // The framework's lock waits without a limit; a watchdog gives up for it.
    std::mutex m;
    std::condition_variable settledChanged;
    bool settled = false;
    std::thread watchdog;
    try
    {
        watchdog = std::thread ([&] {
            std::unique_lock<std::mutex> guard (m);
            if (! settledChanged.wait_for (guard, limit, [&] { return settled; }))
                lock.abort();
        });
    }
    catch (const std::system_error&)
    {
        return; // no thread to bound the wait with: no hold rather than one that may never end
    }

    // False at once when the message loop takes no more messages, false after
    // an abort; an abort that comes after the lock was gained leaves it held.
    held = lock.tryEnter();

    {
        const std::lock_guard<std::mutex> guard (m);
        settled = true;
    }
    settledChanged.notify_one();
    watchdog.join();
}

MessageThreadHold::~MessageThreadHold()
{
    if (held)
        lock.exit();
}

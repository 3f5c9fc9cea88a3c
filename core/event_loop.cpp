#include "core/event_loop.h"

#include "core/operator_error.h"

#include <cstdio>
#include <exception>

namespace velmora {

Timer::Timer(Clock& clock, int intervalMs, std::function<void()> onTick)
    : clock_(clock),
      intervalMs_(intervalMs),
      onTick_(std::move(onTick))
{
}

void Timer::setEnabled(bool enabled)
{
    if (enabled && !enabled_)
        due_ = clock_.now() + Millis(intervalMs_);
    enabled_ = enabled;
}

void Timer::setInterval(int intervalMs)
{
    intervalMs_ = intervalMs;
    if (enabled_)
        due_ = clock_.now() + Millis(intervalMs_);
}

std::optional<Micros> Timer::nextDue() const
{
    if (!enabled_ || intervalMs_ <= 0)
        return std::nullopt;
    return due_;
}

void Timer::fire(Micros at)
{
    // The next tick counts from this one: ticks missed while a handler
    // blocked are not made up.
    due_ = at + Millis(intervalMs_);
    if (onTick_)
        onTick_();
}

void EventLoop::post(std::function<void()> event)
{
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(event));
    }
    wake_.notify_one();
}

std::optional<std::function<void()>> EventLoop::takeEvent()
{
    std::lock_guard lock(mutex_);
    if (queue_.empty())
        return std::nullopt;
    auto event = std::move(queue_.front());
    queue_.pop_front();
    return event;
}

Timer* EventLoop::earliestTimer() const
{
    Timer* earliest = nullptr;
    for (Timer* timer : timers_) {
        auto due = timer->nextDue();
        if (due && (!earliest || *due < *earliest->nextDue()))
            earliest = timer;
    }
    return earliest;
}

void EventLoop::handle(const std::function<void()>& handler)
{
    guarded(handler);
    for (const auto& hook : afterEachHandlerHooks_)
        guarded(hook.second);
}

void EventLoop::removeTimer(Timer& timer)
{
    std::erase(timers_, &timer);
}

EventLoop::HookId EventLoop::addAfterEachHandler(std::function<void()> hook)
{
    afterEachHandlerHooks_.emplace_back(++lastHookId_, std::move(hook));
    return lastHookId_;
}

void EventLoop::removeAfterEachHandler(HookId hook)
{
    std::erase_if(afterEachHandlerHooks_, [hook](const auto& entry) { return entry.first == hook; });
}

void EventLoop::guarded(const std::function<void()>& step) noexcept
{
    // The one place where an error that a handler did not handle stops: it
    // ends the handler, reaches the operator, and the program goes on.
    try {
        step();
    } catch (const OperatorError& error) {
        report(error.text());
    } catch (const std::exception& error) {
        report(error.what());
    } catch (...) {
        report("Unknown error");
    }
}

void EventLoop::report(const std::string& text) noexcept
{
    try {
        if (errorReport_) {
            errorReport_(text);
            return;
        }
    } catch (...) {
        // The receiver failed too (no memory left): fall back to stderr.
    }
    std::fprintf(stderr, "error: %s\n", text.c_str());
}

void EventLoop::runPending()
{
    while (auto event = takeEvent())
        handle(*event);
}

void EventLoop::runFor(Micros span)
{
    const Micros end = clock_.now() + span;
    for (;;) {
        if (auto event = takeEvent()) {
            handle(*event);
            continue;
        }
        const Micros now = clock_.now();
        Timer* timer = earliestTimer();
        if (timer && *timer->nextDue() <= now) {
            handle([timer, now] { timer->fire(now); });
            continue;
        }
        if (timer && *timer->nextDue() <= end) {
            clock_.sleep(*timer->nextDue() - now);
            continue;
        }
        if (now >= end)
            return;
        clock_.sleep(end - now);
    }
}

void EventLoop::run()
{
    std::unique_lock lock(mutex_);
    // A stop() that came before run() counts: the program may be asked to
    // end while its engine thread is still starting. The flag is cleared
    // on the way out, so the loop can run again.
    while (!stopping_) {
        if (!queue_.empty()) {
            auto event = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            handle(event);
            lock.lock();
            continue;
        }
        const Micros now = clock_.now();
        Timer* timer = earliestTimer();
        if (timer && *timer->nextDue() <= now) {
            lock.unlock();
            handle([timer, now] { timer->fire(now); });
            lock.lock();
            continue;
        }
        if (timer)
            wake_.wait_for(lock, *timer->nextDue() - now);
        else
            wake_.wait(lock);
    }
    stopping_ = false;
}

void EventLoop::stop()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
}

}  // namespace velmora

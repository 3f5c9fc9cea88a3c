#include "device/viewer_driver.h"

#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <utility>

namespace velmora::device {

namespace {

// How often a wait for a hold looks again.
constexpr Micros kHoldRetry{1000};

std::string seconds_text(Millis limit)
{
    return std::to_string(limit.count() / 1000) + " s";
}

}  // namespace

bool wait_for_hold(Clock& clock, const StopRequested& stop, bool& stopped, const std::function<bool()>& attempt)
{
    const Micros giveUpAt = clock.now() + kPortClaimLimit;
    stopped = false;
    for (;;) {
        if (attempt())
            return true;
        if (stop && stop()) {
            stopped = true;
            return false;
        }
        if (clock.now() >= giveUpAt)
            return false;
        clock.sleep(kHoldRetry);
    }
}

ViewerDriver::ViewerDriver(std::unique_ptr<DrumStore> store, Clock& clock, Micros accessCost)
    : store_(std::move(store)),
      clock_(clock),
      accessCost_(accessCost),
      gatherAccessTime_(accessCost < clock.shortestWorthwhilePause())
{
}

ViewerDriver::~ViewerDriver() = default;

DrumModel ViewerDriver::look(std::int64_t nowUs)
{
    DrumModel drum = store_->look(nowUs);
    drum.data = static_cast<std::uint8_t>((drum.data & kSharedDataBits) | ownDataBits_);
    return drum;
}

void ViewerDriver::passGatheredAccessTime()
{
    Micros pause{0};
    {
        const std::lock_guard<std::mutex> guard(mutex_);
        accessTimeOwed_ += accessCost_;
        if (accessTimeOwed_ < clock_.shortestWorthwhilePause())
            return;
        pause = accessTimeOwed_;
        accessTimeOwed_ = Micros(0);
    }
    clock_.sleep(pause);
}

std::uint8_t ViewerDriver::readStatus()
{
    passAccessTime();
    const std::int64_t now = clock_.now().count();
    const std::lock_guard<std::mutex> guard(mutex_);
    return look(now).status(now);
}

void ViewerDriver::writeData(std::uint8_t value)
{
    passAccessTime();
    const std::int64_t now = clock_.now().count();
    const std::lock_guard<std::mutex> guard(mutex_);
    ownDataBits_ = static_cast<std::uint8_t>(value & ~kSharedDataBits);
    const auto shared = static_cast<std::uint8_t>(value & kSharedDataBits);
    // Lamp and motor as the store has them already (also when another
    // program wrote them): nothing to change.
    if ((store_->look(now).data & kSharedDataBits) == shared)
        return;
    store_->change(now, [shared](DrumModel& drum) { drum.data = shared; });
}

void ViewerDriver::reset(int slides, int slide)
{
    const std::int64_t now = clock_.now().count();
    const DrumModel fresh = DrumModel::standingAt(slides, slide, now);
    const std::lock_guard<std::mutex> guard(mutex_);
    ownDataBits_ = 0;
    store_->change(now, [&fresh](DrumModel& drum) { drum = fresh; });
}

ViewerState ViewerDriver::state()
{
    const std::int64_t now = clock_.now().count();
    const std::lock_guard<std::mutex> guard(mutex_);
    return store_->look(now).view(now);
}

void ViewerDriver::press(HandButton button, int ms)
{
    const std::int64_t now = clock_.now().count();
    const std::lock_guard<std::mutex> guard(mutex_);
    store_->change(now, [&](DrumModel& drum) { drum.press(button, ms, now); });
}

PortClaim ViewerDriver::claimSequence(Clock& clock, const StopRequested& stop)
{
    // No mutex: a hold is tried without the store's data, and a change that
    // waits for another program must not hold up the claim.
    PortClaim claim;
    try {
        if (wait_for_hold(clock, stop, claim.stopped,
                          [&] { return (claim.hold = store_->tryHoldForSequence()) != nullptr; }))
            return claim;
    } catch (const std::exception& error) {
        claim.problem = error.what();
    }
    claim.hold.reset();
    if (!claim.stopped && claim.problem.empty())
        claim.problem =
            "another program has held the simulated viewer " + store_->name() + " for " + seconds_text(kPortClaimLimit);
    return claim;
}

PortLibrary bind_viewer(std::shared_ptr<ViewerDriver> viewer)
{
    auto complainOnce = [reported = std::make_shared<bool>(false)](const std::exception& error) {
        if (!*reported)
            std::fprintf(stderr, "port: %s\n", error.what());
        *reported = true;
    };

    PortLibrary port;
    port.loaded = true;
    port.backEnd = viewer;
    // A read that fails is a port fault, which the sequences report; it
    // never reads as the viewer's answer. A failed write is said here, once.
    port.readChecked = [viewer](std::uint16_t address) -> RegisterRead {
        if (address != kDataRegister + 1)
            return {0xFF, {}};
        try {
            return {viewer->readStatus(), {}};
        } catch (const std::exception& error) {
            return {std::nullopt, error.what()};
        }
    };
    port.readPort = [read = port.readChecked](std::uint16_t address) -> std::uint16_t {
        return read(address).value.value_or(0);
    };
    port.writePort = [viewer, complainOnce](std::uint16_t address, std::uint16_t value) {
        if (address != kDataRegister)
            return;
        try {
            viewer->writeData(static_cast<std::uint8_t>(value & 0xFF));
        } catch (const std::exception& error) {
            complainOnce(error);
        }
    };
    port.claim = [weak = std::weak_ptr<ViewerDriver>(viewer)](Clock& waitClock, const StopRequested& stop) {
        const std::shared_ptr<ViewerDriver> held = weak.lock();
        if (!held)
            return PortClaim{{}, "the simulated viewer is closed", false};
        return held->claimSequence(waitClock, stop);
    };
    return port;
}

}  // namespace velmora::device

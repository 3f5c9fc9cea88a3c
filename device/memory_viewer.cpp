/*
 * Keeps a drum in a member and hands it to ViewerDriver as its store. look() returns an advanced
 * copy and change() stores one back; the hold for a sequence is a separate flag that neither of
 * them checks.
 */
#include "device/memory_viewer.h"

#include "device/drum_store.h"

#include <atomic>
#include <utility>

namespace velmora::device {

namespace {

class MemoryDrumStore final : public DrumStore {
public:
    explicit MemoryDrumStore(std::int64_t nowUs) : drum_(DrumModel::standingAt(10, 0, nowUs)) {}

    DrumModel look(std::int64_t nowUs) override
    {
        DrumModel drum = drum_;
        drum.advanceTo(nowUs);
        return drum;
    }

    void change(std::int64_t nowUs, const std::function<void(DrumModel&)>& change) override
    {
        DrumModel drum = look(nowUs);
        change(drum);
        // Stored only once `change` has returned, so an exception leaves the old drum as it was.
        drum_ = drum;
    }

    std::shared_ptr<void> tryHoldForSequence() override
    {
        // Sets the flag and learns its old value in one step, so two threads trying together
        // cannot both get the hold.
        if (held_->exchange(true))
            return nullptr;
        // The deleter frees nothing, it only clears the flag.
        return std::shared_ptr<void>(held_.get(), [held = held_](std::atomic<bool>*) { held->store(false); });
    }

    std::string name() const override { return "in memory"; }

private:
    DrumModel drum_;
    // Shared with the hold, which may outlive the store.
    std::shared_ptr<std::atomic<bool>> held_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace

MemoryViewer::MemoryViewer(Clock& clock, Micros accessCost)
    : ViewerDriver(std::make_unique<MemoryDrumStore>(clock.now().count()), clock, accessCost)
{
}

PortLibrary bind_memory_viewer(std::shared_ptr<MemoryViewer> viewer)
{
    return bind_viewer(std::move(viewer));
}

}  // namespace velmora::device

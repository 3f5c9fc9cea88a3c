#include "device/memory_viewer.h"

namespace velmora::device {

MemoryViewer::MemoryViewer(Clock& clock, Micros accessCost)
    : clock_(clock), accessCost_(accessCost), drum_(DrumModel::standingAt(10, 0, clock.now().count()))
{
}

DrumModel& MemoryViewer::current()
{
    drum_.advanceTo(clock_.now().count());
    return drum_;
}

std::uint8_t MemoryViewer::readStatus()
{
    clock_.sleep(accessCost_);
    const std::lock_guard<std::mutex> lock(mutex_);
    return current().status(clock_.now().count());
}

void MemoryViewer::writeData(std::uint8_t value)
{
    clock_.sleep(accessCost_);
    const std::lock_guard<std::mutex> lock(mutex_);
    current().data = value;
}

void MemoryViewer::reset(int slides, int slide)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    drum_ = DrumModel::standingAt(slides, slide, clock_.now().count());
}

ViewerState MemoryViewer::state()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return current().view(clock_.now().count());
}

void MemoryViewer::press(HandButton button, int ms)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    current().press(button, ms, clock_.now().count());
}

PortLibrary bind_memory_viewer(std::shared_ptr<MemoryViewer> viewer)
{
    PortLibrary port;
    port.loaded = true;
    port.backEnd = viewer;
    // As on the file-backed viewer: only the status register is there to
    // read (anything else reads as an unconnected bus), and only the data
    // register reaches the viewer.
    port.readPort = [viewer](std::uint16_t address) -> std::uint16_t {
        return address == kDataRegister + 1 ? viewer->readStatus() : 0xFF;
    };
    port.writePort = [viewer](std::uint16_t address, std::uint16_t value) {
        if (address == kDataRegister)
            viewer->writeData(static_cast<std::uint8_t>(value & 0xFF));
    };
    return port;
}

}  // namespace velmora::device

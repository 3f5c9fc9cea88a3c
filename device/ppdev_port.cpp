// Linux: the viewer on a real parallel port through the kernel's ppdev
// driver. The device is claimed for the life of the back-end, so no other
// program (a printer daemon, say) drives the pins under the viewer.

#include "device/backends.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace velmora::device {

namespace {

class PpdevDevice {
public:
    explicit PpdevDevice(int fd) : fd_(fd) {}
    ~PpdevDevice()
    {
        ::ioctl(fd_, PPRELEASE);
        ::close(fd_);
    }
    PpdevDevice(const PpdevDevice&) = delete;
    PpdevDevice& operator=(const PpdevDevice&) = delete;

    // A failed ioctl leaves the value as it was: reads then give all ones,
    // like a port with nothing behind it.
    std::uint8_t readStatus() const
    {
        unsigned char status = 0xFF;
        ::ioctl(fd_, PPRSTATUS, &status);
        return status;
    }

    void writeData(std::uint8_t value) const
    {
        unsigned char data = value;
        ::ioctl(fd_, PPWDATA, &data);
    }

private:
    int fd_;
};

std::string open_failure(const std::string& device, int error)
{
    std::string text = "cannot open the parallel port " + device + ": " + std::strerror(error);
    if (error == EACCES || error == EPERM)
        text += " (add your user to the \"lp\" group, then log in again)";
    else if (error == ENOENT || error == ENODEV || error == ENXIO)
        text += " (is the ppdev module loaded? try \"modprobe ppdev\")";
    return text;
}

}  // namespace

PortLibrary bind_ppdev(const std::string& device)
{
    PortLibrary port;
    const int fd = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        port.problem = open_failure(device, errno);
        return port;
    }
    if (::ioctl(fd, PPCLAIM) != 0) {
        const int error = errno;
        ::close(fd);
        port.problem = "cannot claim the parallel port " + device + ": " + std::strerror(error) +
                       (error == EBUSY    ? " (another program holds it)"
                        : error == ENOTTY ? " (it is not a parallel-port device)"
                                          : "");
        return port;
    }

    auto claimed = std::make_shared<PpdevDevice>(fd);
    port.loaded = true;
    port.backEnd = claimed;
    // The device stands for one port: its data register answers at the
    // viewer's data address and its status register one above. Other
    // addresses read all ones and ignore writes.
    port.readPort = [claimed](std::uint16_t address) -> std::uint16_t {
        return address == kDataRegister + 1 ? claimed->readStatus() : 0xFF;
    };
    port.writePort = [claimed](std::uint16_t address, std::uint16_t value) {
        if (address == kDataRegister)
            claimed->writeData(static_cast<std::uint8_t>(value & 0xFF));
    };
    return port;
}

}  // namespace velmora::device

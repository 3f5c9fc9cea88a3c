// Linux: the viewer on a real parallel port through the kernel's ppdev
// driver. The device is opened once; the port itself is claimed (PPCLAIM)
// around each sequence and released after it, so that the console and the
// single-action programs take turns on it and a printer daemon never drives
// the pins in the middle of a sequence.

#include "device/backends.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace velmora::device {

namespace {

// PPCLAIM waits for as long as another program holds the port. A one-shot
// timer aimed at the waiting thread interrupts it after the limit; the
// handler does nothing, the wait returns with EINTR.
constexpr int kClaimTimeoutSignal = SIGALRM;

extern "C" void on_claim_timeout(int) {}

class ClaimTimer {
public:
    explicit ClaimTimer(Millis limit)
    {
        struct sigaction action {};
        action.sa_handler = on_claim_timeout;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;  // no SA_RESTART: the ioctl must return
        ::sigaction(kClaimTimeoutSignal, &action, nullptr);

        struct sigevent event {};
        event.sigev_notify = SIGEV_THREAD_ID;
        event.sigev_signo = kClaimTimeoutSignal;
        event._sigev_un._tid = static_cast<pid_t>(::syscall(SYS_gettid));
        if (::timer_create(CLOCK_MONOTONIC, &event, &timer_) != 0) {
            armed_ = false;
            return;
        }
        struct itimerspec when {};
        when.it_value.tv_sec = static_cast<time_t>(limit.count() / 1000);
        when.it_value.tv_nsec = static_cast<long>((limit.count() % 1000) * 1000000);
        armed_ = ::timer_settime(timer_, 0, &when, nullptr) == 0;
    }
    ~ClaimTimer()
    {
        if (armed_)
            ::timer_delete(timer_);
    }
    ClaimTimer(const ClaimTimer&) = delete;
    ClaimTimer& operator=(const ClaimTimer&) = delete;

    bool expired() const
    {
        struct itimerspec left {};
        return armed_ && ::timer_gettime(timer_, &left) == 0 && left.it_value.tv_sec == 0 && left.it_value.tv_nsec == 0;
    }

private:
    timer_t timer_{};
    bool armed_ = true;
};

class PpdevDevice {
public:
    PpdevDevice(int fd, std::string device) : fd_(fd), device_(std::move(device)) {}
    ~PpdevDevice() { ::close(fd_); }
    PpdevDevice(const PpdevDevice&) = delete;
    PpdevDevice& operator=(const PpdevDevice&) = delete;

    RegisterRead readStatus() const
    {
        unsigned char status = 0;
        if (::ioctl(fd_, PPRSTATUS, &status) != 0)
            return {std::nullopt, "cannot read the status register of " + device_ + ": " + std::strerror(errno)};
        return {status, {}};
    }

    void writeData(std::uint8_t value) const
    {
        unsigned char data = value;
        ::ioctl(fd_, PPWDATA, &data);
    }

    // Claims the port for one sequence; the claim ends with the last copy
    // of the returned hold.
    PortClaim claim(const std::shared_ptr<PpdevDevice>& self, const StopRequested& stop) const
    {
        int error = 0;
        {
            ClaimTimer timer(kPortClaimLimit);
            for (;;) {
                if (::ioctl(fd_, PPCLAIM) == 0)
                    return {
                        std::shared_ptr<void>(nullptr, [self](void*) { ::ioctl(self->fd_, PPRELEASE); }), {}, false};
                error = errno;
                if (error != EINTR || timer.expired())
                    break;
                if (stop && stop())
                    return {{}, {}, true};
            }
        }
        PortClaim failed;
        if (error == EINTR) {
            failed.problem = "another program has held the parallel port " + device_ + " for " +
                             std::to_string(kPortClaimLimit.count() / 1000) + " s";
        } else {
            failed.problem = "cannot claim the parallel port " + device_ + ": " + std::strerror(error) +
                             (error == ENOTTY ? " (it is not a parallel-port device)" : "");
        }
        return failed;
    }

private:
    int fd_;
    std::string device_;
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

    // Asking for the port's modes needs no claim, and only a parallel-port
    // device answers it.
    int modes = 0;
    if (::ioctl(fd, PPGETMODES, &modes) != 0) {
        const int error = errno;
        ::close(fd);
        port.problem = "cannot use the parallel port " + device + ": " + std::strerror(error) +
                       (error == ENOTTY ? " (it is not a parallel-port device)" : "");
        return port;
    }

    auto opened = std::make_shared<PpdevDevice>(fd, device);
    port.loaded = true;
    port.backEnd = opened;
    // The device stands for one port: its data register answers at the
    // viewer's data address and its status register one above. Other
    // addresses read all ones and ignore writes.
    port.readPort = [opened](std::uint16_t address) -> std::uint16_t {
        return address == kDataRegister + 1 ? opened->readStatus().value.value_or(0) : 0xFF;
    };
    port.readChecked = [opened](std::uint16_t address) -> RegisterRead {
        if (address != kDataRegister + 1)
            return {0xFF, {}};
        return opened->readStatus();
    };
    port.writePort = [opened](std::uint16_t address, std::uint16_t value) {
        if (address == kDataRegister)
            opened->writeData(static_cast<std::uint8_t>(value & 0xFF));
    };
    port.claim = [weak = std::weak_ptr<PpdevDevice>(opened)](Clock&, const StopRequested& stop) -> PortClaim {
        const std::shared_ptr<PpdevDevice> device = weak.lock();
        if (!device)
            return {{}, "the parallel port is closed", false};
        return device->claim(device, stop);
    };
    return port;
}

}  // namespace velmora::device

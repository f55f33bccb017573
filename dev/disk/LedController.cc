#include "dev/disk/LedController.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "base/HalRoot.h"
#include "core/LogDev.h"
#include "core/TimerCallbackMethod.h"
#include "dev/disk/SgpioHdLed.h"

namespace Hal {

namespace {

const char kSite[] = "LedController";
const unsigned long kBlinkMs = 500;
const int kLeds = 3;

// Writes `text` into the attribute file as one write, as a shell's echo
// redirected into it would: the kernel takes an attribute from one write.
// Returns 0 or the errno value.
int writeAttribute(std::string const& path, std::string const& text) {
    int fd = open(rootedPath(path).c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    int err = 0;
    ssize_t n = write(fd, text.data(), text.size());
    if (n < 0) {
        err = errno;
    } else if (static_cast<size_t>(n) != text.size()) {
        err = EIO;
    }
    if (close(fd) != 0 && err == 0) {
        err = errno;
    }
    return err;
}

}  // namespace

LedController::LedController(std::string* device, int index) : device_(device) {
    if (index < 0 || index >= kLeds) {
        throw std::invalid_argument("LedController: LED index " + std::to_string(index) + " is not 0 to 2");
    }
    // Each LED owns three bits from bit 16 up; the lowest of them lights it.
    ledMsg_ = std::to_string(1UL << (16 + 3 * index));
    callback_.reset(NewTimerCallbackMethod(this, &LedController::blink));
    if (!callback_) {
        throw SgpioHdLedMemoryErr();
    }
    LogDev::Ostream os;
    os(LOG_LVL_DEBUG, kSite, __LINE__, true)
        << "LedController(): device_ " << static_cast<void const*>(device_) << " ledMsg_ " << ledMsg_
        << std::endl;
}

LedController::~LedController() {
    // Before the callback goes: the timer thread may be inside it.
    timer_.cancel(-1);
}

void LedController::start() {
    if (blink_) {
        timer_.start(callback_.get(), kBlinkMs, false);
    }
    updateOutput();
}

void LedController::stop() {
    timer_.cancel(-1);
}

void LedController::blink() {
    on_ = !on_;
    updateOutput();
}

void LedController::updateOutput() {
    std::string value = on_ ? ledMsg_ : "0";
    {
        LogDev::Ostream os;
        os(LOG_LVL_DEBUG, kSite, __LINE__, true)
            << "Sgpio updateOutput cmd: echo " << value << " > " << *device_ << std::endl;
    }
    int err = writeAttribute(*device_, value + "\n");
    if (err != 0) {
        LogDev::Ostream os;
        os(LOG_LVL_ERR, kSite, __LINE__, true) << "Sgpio updateOutput: cannot write " << value << " to "
                                               << *device_ << ": " << std::strerror(err) << std::endl;
    }
}

}  // namespace Hal

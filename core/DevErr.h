#ifndef HAL_CORE_DEVERR_H
#define HAL_CORE_DEVERR_H

#include <exception>

namespace Hal {

// Failures of hardware access. The kinds only classify; they carry no text of
// their own (what() is the standard exception's).
class DevErr : public std::exception {
public:
    ~DevErr() override = default;
};

// Opening a device failed.
class DevOpenErr : public DevErr {
public:
    ~DevOpenErr() override = default;
};

// A read, write or ioctl failed.
class DevIOErr : public DevErr {
public:
    ~DevIOErr() override = default;
};

// A failure that leaves the box's identity unreadable.
class CritDevErr : public DevErr {
public:
    ~CritDevErr() override = default;
};

}  // namespace Hal

#endif

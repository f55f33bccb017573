#ifndef HAL_SVC_PCI_BUSNOTFND_H
#define HAL_SVC_PCI_BUSNOTFND_H

#include <string>
#include <utility>

#include "core/SvcErr.h"

namespace Hal {

// No recorded PCI-to-PCI bridge leads to the bus a caller asked about.
class BusNotFnd : public SvcErr {
public:
    explicit BusNotFnd(std::string message) : m_message(std::move(message)) {}
    ~BusNotFnd() override = default;
    char const* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};

}  // namespace Hal

#endif

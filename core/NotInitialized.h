#ifndef HAL_CORE_NOTINITIALIZED_H
#define HAL_CORE_NOTINITIALIZED_H

#include <exception>

// The platform could not be identified (board detection or the K55
// resolution failed), so no service can be created.
class NotInitialized : public std::exception {
public:
    ~NotInitialized() override = default;
    char const* what() const noexcept override;
};

#endif

#ifndef HAL_CORE_SVCERR_H
#define HAL_CORE_SVCERR_H

#include <exception>
#include <string>

namespace Hal {

// Failures at the level of a service.
class SvcErr : public std::exception {
public:
    ~SvcErr() override = default;
    char const* what() const noexcept override = 0;
};

// An operation the platform does not offer. The text is the operation's full
// signature, a literal that outlives the exception; it is not copied.
class NoSuchSvcErr : public SvcErr {
public:
    explicit NoSuchSvcErr(char const* signature) : m_text(signature) {}
    ~NoSuchSvcErr() override = default;
    char const* what() const noexcept override { return m_text; }

private:
    char const* m_text;
};

class BadParmSvcErr : public SvcErr {
public:
    explicit BadParmSvcErr(std::string text) : m_text(std::move(text)) {}
    ~BadParmSvcErr() override = default;
    char const* what() const noexcept override { return m_text.c_str(); }

private:
    std::string m_text;
};

}  // namespace Hal

#endif

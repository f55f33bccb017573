#ifndef HAL_TESTS_PRINTED_H
#define HAL_TESTS_PRINTED_H

#include <sstream>
#include <string>

namespace HalTest {

// What a record's stream operator writes.
template <class T>
std::string printed(T const& value) {
    std::ostringstream os;
    os << value;
    return os.str();
}

}  // namespace HalTest

#endif

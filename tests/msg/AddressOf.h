#ifndef HAL_TESTS_MSG_ADDRESSOF_H
#define HAL_TESTS_MSG_ADDRESSOF_H

#include <gtest/gtest.h>

#include <string>

#include "msg/HalSocketAddress_.h"

// The address a text such as "inettcp://127.0.0.1:5000" names; fails the
// test when the text names none.
inline HalSocketAddress_ addressOf(std::string const& text) {
    HalSocketAddress_ a;
    EXPECT_TRUE(a.setRealName(text.c_str())) << text;
    return a;
}

#endif

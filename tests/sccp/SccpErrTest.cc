/*
 * Checks each Sccp error type for its what() text and for which of three base types catches it.
 * Each case holds a thrower. raise<Err>() builds it for default-constructed types, and a lambda
 * builds it for the read and write errors, which take the register index.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "dev/card/SccpConShErr.h"
#include "dev/card/SccpCpldErr.h"
#include "dev/card/SccpUbootErr.h"

namespace {

// Dev means that neither DevOpenErr nor DevIOErr matched and only the DevErr handler did.
enum class Base { Open, Io, Dev };

// The narrowest of the three kinds that catches what `raise` throws; the
// handlers come in the order a sibling would steal from.
Base caughtBy(std::function<void()> const& raise, std::string& what) {
    try {
        raise();
    } catch (Hal::DevOpenErr const& e) {
        what = e.what();
        return Base::Open;
    } catch (Hal::DevIOErr const& e) {
        what = e.what();
        return Base::Io;
    } catch (Hal::DevErr const& e) {
        what = e.what();
        return Base::Dev;
    }
    // Reached only when raise returns normally; an exception of any other type leaves the function
    // and fails the test.
    ADD_FAILURE() << "nothing thrown";
    return Base::Dev;
}

// Builds a thrower for an error type with a default constructor.
template <class Err>
std::function<void()> raise() {
    return [] { throw Err(); };
}

TEST(SccpErr, EachKindHasItsTextAndIsCaughtByItsBaseOnly) {
    struct Case {
        std::function<void()> raise;
        Base base;
        char const* what;
    };
    Case const cases[] = {
        {raise<Hal::SccpUbootFlashOpenErr>(), Base::Open, "SccpUboot: failed to open bootflash "},
        {raise<Hal::SccpUbootEnvOpenErr>(), Base::Open, "SccpUboot: failed to open ubootenv "},
        {raise<Hal::SccpUbootFlashSeekErr>(), Base::Dev, "SccpUboot: bootflash seek failure "},
        {raise<Hal::SccpUbootFlashBadEntryErr>(), Base::Dev, "SccpUboot: no valid quiet entry in bootflash "},
        {raise<Hal::SccpUbootFlashBadRateErr>(), Base::Dev, "SccpUboot: no valid baudrate in bootflash "},
        {raise<Hal::SccpUbootBadParmErr>(), Base::Dev, "SccpUboot: invalid baudrate "},
        {raise<Hal::SccpUbootIoErr>(), Base::Io, "SccpUboot: failed to write setBaud command "},
        {raise<Hal::SccpConShOpenErr>(), Base::Open, "SccpConSh: failed to open console "},
        {raise<Hal::SccpConShBadParmErr>(), Base::Dev, "SccpConSh: invalid baudrate "},
        {raise<Hal::SccpConShIoErr>(), Base::Io, "SccpConSh: failed to write setBaud command "},
        {raise<Hal::SccpCpldOpenErr>(), Base::Open, "SccpCpld: Open Failure "},
        {[] { throw Hal::SccpCpldRdErr(255u); }, Base::Io, "SccpCpld: Read Error on idx: 255"},
        {[] { throw Hal::SccpCpldWrErr(0u); }, Base::Io, "SccpCpld: Write Error on idx: 0"},
    };
    for (Case const& c : cases) {
        std::string what;
        EXPECT_EQ(c.base, caughtBy(c.raise, what)) << c.what;
        EXPECT_EQ(c.what, what);
    }
    // 34 is the length of "SccpUboot: bootflash seek failure " counting its trailing space, so
    // what() holds nothing more.
    EXPECT_EQ(34u, std::string(Hal::SccpUbootFlashSeekErr().what()).size());
}

}  // namespace

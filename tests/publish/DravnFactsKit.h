#ifndef HAL_TESTS_PUBLISH_DRAVNFACTSKIT_H
#define HAL_TESTS_PUBLISH_DRAVNFACTSKIT_H

// For the tests of the publications of the box's facts: a host connected to
// the simulated daemon as the chassis manager, with a known identity, and
// what it sent since, message by message.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DravnHostFixture.h"
#include "core/HalSvcs.h"

namespace HalTest {

class DravnFactsFixture : public DravnHostFixture {
protected:
    void SetUp() override {
        DravnHostFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        ASSERT_EQ(0, start("gruskd"));
        HalSvcs::sysId = "Q612";
        HalSvcs::productStr = "Appliance 612";
        HalSvcs::sysType = 0x11;
        HalSvcs::sysFam = 0x02000000;
        sentMessages();
        log.clear();
    }

    // The items of each message the host sent since the last call (or the
    // start), in order.
    std::vector<DravnItems> sentMessages() {
        std::vector<DravnItems> out;
        for (DravnFrame const& f : hostMessages()) {
            out.push_back(f.items);
        }
        daemon.clearReceived();
        return out;
    }
};

// 2911{`object`{`members`}}: an object the core library publishes itself.
inline DravnItem published(uint32_t object, DravnItems members) {
    return DravnItem::structure(2911, {DravnItem::structure(object, std::move(members))});
}

// 2908{`object`{`members`}}.
inline DravnItem modified(uint32_t object, DravnItems members) {
    return DravnItem::structure(2908, {DravnItem::structure(object, std::move(members))});
}

// The tags of an object's members, in order.
inline std::vector<uint32_t> memberTags(DravnItem const& object) {
    std::vector<uint32_t> tags;
    for (DravnItem const& i : object.items) {
        tags.push_back(i.tag);
    }
    return tags;
}

}  // namespace HalTest

#endif

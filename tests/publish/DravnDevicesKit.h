#ifndef HAL_TESTS_PUBLISH_DRAVNDEVICESKIT_H
#define HAL_TESTS_PUBLISH_DRAVNDEVICESKIT_H

// The device-model publishers against the simulated daemon: the chassis
// manager connected, fakes in the registry, and the objects the host
// published read back one a message.

#include <string>
#include <vector>

#include "DravnHostFixture.h"
#include "core/HalSvcs.h"
#include "publish/dravn_devices.h"
#include "publish/dravn_probe.h"

namespace HalTest {

class DravnDevicesFixture : public DravnHostFixture {
protected:
    void SetUp() override {
        DravnHostFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        ASSERT_EQ(0, start("gruskd"));
        m_sysType = HalSvcs::sysType;
        m_sysFam = HalSvcs::sysFam;
        m_sysId = HalSvcs::sysId;
        HalSvcs::sysType = 0;
        HalSvcs::sysFam = 0;
        HalSvcs::sysId = "K55";
        nic_name_map.clear();
        // What the start sent, read before it is forgotten.
        hostMessages();
        daemon.clearReceived();
        log.clear();
    }
    void TearDown() override {
        HalSvcs::sysType = m_sysType;
        HalSvcs::sysFam = m_sysFam;
        HalSvcs::sysId = m_sysId;
        nic_name_map.clear();
        DravnHostFixture::TearDown();
    }

    // The items of every message the host sent since the last clear.
    std::vector<DravnItems> sent() {
        std::vector<DravnItems> out;
        for (const HalSim::DravnFrame& f : hostMessages()) {
            out.push_back(f.items);
        }
        return out;
    }
    // The published objects (the structure inside each 2911), in order.
    std::vector<DravnItem> objects() {
        std::vector<DravnItem> out;
        for (const DravnItems& m : sent()) {
            for (const DravnItem& op : m) {
                if (op.tag == 2911) {
                    out.insert(out.end(), op.items.begin(), op.items.end());
                }
            }
        }
        return out;
    }
    // Those with structure `tag`.
    std::vector<DravnItem> objects(uint32_t tag) {
        std::vector<DravnItem> out;
        for (DravnItem& o : objects()) {
            if (o.tag == tag) {
                out.push_back(std::move(o));
            }
        }
        return out;
    }

    // Lines of the log that contain `part`.
    std::vector<std::string> linesWith(const std::string& part) {
        std::vector<std::string> out;
        for (const std::string& l : logLines()) {
            if (l.find(part) != std::string::npos) {
                out.push_back(l);
            }
        }
        return out;
    }

private:
    uint32_t m_sysType = 0;
    uint32_t m_sysFam = 0;
    std::string m_sysId;
};

// An interface record with what most tests set.
inline Hal::Intfc dravnIntfc(const std::string& name, uint32_t owner,
                             const std::string& device = std::string()) {
    Hal::Intfc i;
    i.name = name;
    i.owner = owner;
    i.device = device;
    return i;
}

// The tags of an object's members, in order.
inline std::vector<uint32_t> dravnTags(const DravnItem& o) {
    std::vector<uint32_t> out;
    for (const DravnItem& m : o.items) {
        out.push_back(m.tag);
    }
    return out;
}

// The values of an array item's elements.
inline std::vector<uint32_t> dravnArray(const DravnItem& o, uint32_t tag) {
    std::vector<uint32_t> out;
    const DravnItem* a = o.find(tag);
    if (a != nullptr) {
        for (const DravnItem& e : a->items) {
            out.push_back(static_cast<uint32_t>(e.number));
        }
    }
    return out;
}

}  // namespace HalTest

#endif

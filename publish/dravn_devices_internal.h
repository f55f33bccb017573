// What the device-model publishers share and do not export: the message of
// one published object and the senders that only the walks call. Not
// installed.
#ifndef HAL_PUBLISH_DRAVN_DEVICES_INTERNAL_H
#define HAL_PUBLISH_DRAVN_DEVICES_INTERNAL_H

#include <cstdint>
#include <string>

#include "publish/dravn_devices.h"
#include "publish/hal_dravnif_internal.h"

namespace HalDravn {

// The message of one published object: woken, cleared, 2911 and the
// object's structure opened when made; items added while nothing failed;
// both structures closed and the message sent by send(). The record sleeps
// when the object goes.
class ObjectMessage {
public:
    explicit ObjectMessage(dravn_tag_t object);
    ObjectMessage(const ObjectMessage&) = delete;
    ObjectMessage& operator=(const ObjectMessage&) = delete;

    dravnmsg_t* get() { return m_rec.get(); }
    dravn_error_t status() const { return m_st; }
    // Runs one library call unless an earlier one failed.
    template <class F>
    ObjectMessage& step(F call) {
        if (m_st == DRAVN_OK) {
            m_st = call(m_rec.get());
        }
        return *this;
    }
    ObjectMessage& byte(dravn_tag_t tag, uint8_t v);
    ObjectMessage& uword(dravn_tag_t tag, uint16_t v);
    ObjectMessage& ulong(dravn_tag_t tag, uint32_t v);
    ObjectMessage& uquad(dravn_tag_t tag, uint64_t v);
    ObjectMessage& string(dravn_tag_t tag, const std::string& v);
    ObjectMessage& mac(dravn_tag_t tag, const uint8_t v[6]);
    // Closes the object and 2911 and sends on `fd`; the first failure.
    dravn_error_t send(int fd);
    // Whether the failure, if any, was the send's (the message was whole).
    bool failedInSend() const { return m_sending && m_st != DRAVN_OK; }

private:
    Record m_rec;
    dravn_tag_t m_object;
    dravn_error_t m_st;
    bool m_sending = false;
};

// True for the host NICs of unit 0: "nic0.x", or a slot-prefixed name
// holding "/0.".
DRAVN_HIDDEN bool dravn_is_unit0_nic(const std::string& name);
// The cpu_die_to_pci_device object of a published device, when its name or
// owner gives it a link type. Service errors reach the caller.
DRAVN_HIDDEN void dravn_publish_pci_device_link(int conn, const std::string& name,
                                                const Hal::PciDevInfo& record);

}  // namespace HalDravn

#endif

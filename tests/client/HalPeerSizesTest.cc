// Replies that announce more entries or bytes than the caller's buffer holds.
// The buffers are heap blocks of exactly the documented size, so that a
// write past them is caught by AddressSanitizer; a guard byte behind the
// copy checks the same without it.

#include <cstring>
#include <memory>
#include <string>

#include "SimClientFixture.h"

namespace {

using HalSim::SimReply;

// The fixture adds nothing to SimClientTest. It only gives these tests their own suite name.
class HalPeerSizes : public SimClientTest {};

TEST_F(HalPeerSizes, SlotListIsCutToTheCallersArray) {
    open();
    SimReply r;
    // The reply announces 1000 slots and carries 100 entries. Entry i holds i + 1, so a list cut
    // at HAL_MAX_CHASSIS_SLOTS ends with the value HAL_MAX_CHASSIS_SLOTS.
    r.set(233, 1000);
    for (unsigned int i = 0; i < 100; ++i) {
        r.entry(250, {{166, i + 1}});
    }
    m_sim->setReply(44, r);
    std::unique_ptr<unsigned int[]> slots(new unsigned int[HAL_MAX_CHASSIS_SLOTS]);
    unsigned int count = 0;
    EXPECT_EQ(HAL_OK, halGetChassisAllSlots(m_handle, slots.get(), &count, kTimeout));
    EXPECT_EQ(unsigned(HAL_MAX_CHASSIS_SLOTS), count);
    EXPECT_EQ(unsigned(HAL_MAX_CHASSIS_SLOTS), slots[HAL_MAX_CHASSIS_SLOTS - 1]);
}

TEST_F(HalPeerSizes, SlotListShorterThanItsCountStopsAtTheLastEntry) {
    open();
    // The reply announces 5 slots but carries only one entry, with the value 7.
    m_sim->setReply(61, SimReply().set(233, 5).entry(250, {{166, 7}}));
    // The array is zeroed, so a slot the call never wrote still reads 0.
    unsigned int slots[HAL_MAX_CHASSIS_SLOTS] = {};
    unsigned int count = 0;
    EXPECT_EQ(HAL_OK, halGetChassisDisabledSlots(m_handle, slots, &count, kTimeout));
    // The count reported is the announced 5, while only slots[0] was filled.
    EXPECT_EQ(5u, count);
    EXPECT_EQ(7u, slots[0]);
    EXPECT_EQ(0u, slots[1]);
}

TEST_F(HalPeerSizes, ByteListsStopAtTheRequestedLength) {
    HalSim::SimPlatform p;
    // This is the type word the request table uses for the switch-card family. halSFPInfoGet is
    // refused on other families.
    p.typeWord = 0x08000000u | 42;
    open(p);
    SimReply many;
    for (unsigned int i = 0; i < 100; ++i) {
        // Each pass adds one entry of each kind, so both replies hold 100 entries, far more than
        // the 4 and 8 bytes requested.
        many.entry(250, {{234, 0xEE}}).entry(251, {{244, 0xDD}});
    }
    m_sim->setReply(30, many);
    m_sim->setReply(41, many);
    std::unique_ptr<unsigned char[]> storage(new unsigned char[4]);
    EXPECT_EQ(HAL_OK, halStorageRead(m_handle, storage.get(), 0, 4, kTimeout));
    EXPECT_EQ(0xEE, storage[3]);
    std::unique_ptr<unsigned char[]> info(new unsigned char[8]);
    EXPECT_EQ(HAL_OK, halSFPInfoGet(m_handle, info.get(), const_cast<char*>("sfp"), 0, 8, kTimeout));
    EXPECT_EQ(0xDD, info[7]);
}

TEST_F(HalPeerSizes, IdentifierAnnouncingMoreThanTheBufferIsCutAndTerminated) {
    open();
    std::string longId(200, 'X');
    // 5000 is far beyond both the 200-byte text and the 8-byte buffer. The serial reply announces
    // 40 for a 5-byte text.
    m_sim->setReply(49, SimReply().setText(167, longId).set(170, 5000));
    m_sim->setReply(58, SimReply().setText(171, "SHORT").set(172, 40));
    std::unique_ptr<char[]> id(new char[9]);
    // The buffer size passed is 8, so index 8 is a guard byte that the call must not touch.
    id[8] = '#';
    EXPECT_EQ(HAL_OK, halGetChassisId(m_handle, id.get(), 8, kTimeout));
    // An 8-byte buffer takes 7 characters and the closing NUL.
    EXPECT_STREQ("XXXXXXX", id.get());
    EXPECT_EQ('#', id[8]);
    // A length beyond the text: the text and NULs, never bytes past it.
    std::unique_ptr<char[]> serial(new char[16]);
    // The buffer is filled with '#', so any byte left unwritten would still show as '#'.
    std::memset(serial.get(), '#', 16);
    EXPECT_EQ(HAL_OK, halGetSystemSerialId(m_handle, serial.get(), 16, kTimeout));
    EXPECT_STREQ("SHORT", serial.get());
    EXPECT_EQ('\0', serial[15]);
}

TEST_F(HalPeerSizes, SlotAttachTextIsBoundByItsDocumentedSize) {
    open();
    m_sim->setReply(10, SimReply().setText(150, std::string(500, 'a')));
    std::unique_ptr<char[]> text(new char[HAL_SLOT_ATTACH_TEXT_SIZE]);
    EXPECT_EQ(HAL_OK, halPlatformSlotAttach(m_handle, 1, 2, text.get(), 3, 4, kTimeout));
    // The 500-byte text is cut to HAL_SLOT_ATTACH_TEXT_SIZE - 1 characters, which leaves room for
    // the NUL.
    EXPECT_EQ(size_t(HAL_SLOT_ATTACH_TEXT_SIZE - 1), std::strlen(text.get()));
}

TEST_F(HalPeerSizes, NamesThatWouldLoseTheirNulAreRefused) {
    HalSim::SimPlatform p;
    p.zivoVersion = "zivo-version-long";
    open(p);
    // The owner's name "PMX" needs four bytes.
    m_sim->setReply(29, SimReply().set(156, 2));
    std::unique_ptr<char[]> owner(new char[4]);
    EXPECT_EQ(HAL_ERR_BUFFER,
              halGetInterfaceOwner(m_handle, const_cast<char*>("eth0"), owner.get(), 3, kTimeout));
    EXPECT_EQ(HAL_OK, halGetInterfaceOwner(m_handle, const_cast<char*>("eth0"), owner.get(), 4, kTimeout));
    EXPECT_STREQ("PMX", owner.get());
    // The test expects 5 to give the name "Unknown".
    m_sim->setReply(29, SimReply().set(156, 5));
    std::unique_ptr<char[]> unknown(new char[8]);
    EXPECT_EQ(HAL_OK, halGetInterfaceOwner(m_handle, const_cast<char*>("eth0"), unknown.get(), 8, kTimeout));
    EXPECT_STREQ("Unknown", unknown.get());

    // "zivo-version-long" has 17 characters, so a size of 17 is refused and a size of 18 is
    // accepted.
    size_t n = p.zivoVersion.size();
    std::unique_ptr<char[]> version(new char[n + 1]);
    EXPECT_EQ(HAL_ERR_BUFFER, halZivoVersion(m_handle, version.get(), static_cast<int>(n)));
    EXPECT_EQ(HAL_OK, halZivoVersion(m_handle, version.get(), static_cast<int>(n + 1)));
    EXPECT_EQ(p.zivoVersion, version.get());
}

}  // namespace

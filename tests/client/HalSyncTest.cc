// The open reply stored into the system information, and the questions
// answered from it without a message.

#include <gtest/gtest.h>

#include <string>

#include "client/HalFunc.h"
#include "client/HalSync.h"
#include "msg/HalMessageBinary_.h"

namespace {

class HalSyncTest : public ::testing::Test {
protected:
    // Sub-element 201 carries the status that hal_sync_from_grusk returns, so 0 lets the reply be
    // stored. Sub-element 94 carries the state flags, and its default of 4 is what
    // FailureStatusLeavesTheRecords expects to survive a failed reply.
    HalSyncTest() : m_message(new HalMessageBinary_()), m_reply(m_message->createElement(19)) {
        m_reply->setSubElementValue(201, 0u);
        m_reply->setSubElementValue(94, 4u);
    }
    SP_HalMessageBinary_ m_message;
    SP_TesslElement_ m_reply;
    hal_handle m_handle;  // never opened: the local answers send nothing
};

TEST_F(HalSyncTest, NothingIsAnsweredBeforeTheFirstSynchronisation) {
    // HalSync::init_ is process-wide, so once another test in this process has synchronised, the
    // answers given before synchronisation can no longer be seen.
    if (HalSync::init_) {
        GTEST_SKIP() << "another test of this process has synchronised";
    }
    unsigned int v = 7;
    char buf[8];
    // Before any reply has been stored, every query fails with HAL_ERR_NO_HANDLE, even though a
    // handle is passed.
    EXPECT_EQ(HAL_ERR_NO_HANDLE, halGetSystemType(&m_handle, &v, 0));
    EXPECT_EQ(HAL_ERR_NO_HANDLE, halHasMgmtBp(&m_handle, &v));
    // The flag output is cleared from 7 to 0 even though the call failed.
    EXPECT_EQ(0u, v);
    EXPECT_EQ(HAL_ERR_NO_HANDLE, halHasZivo(&m_handle, &v));
    EXPECT_EQ(HAL_ERR_NO_HANDLE, halZivoVersion(&m_handle, buf, sizeof(buf)));
    EXPECT_EQ(HAL_ERR_NO_HANDLE, halSetChassisFanSpeed(&m_handle, 1, 10));
}

// The reported system type is the family ORed with the type, so the middle bits of 0x40AB0012 are
// lost: 0x40000000 | 18 = 0x40000012. The last column pins which words report a management
// backplane.
TEST_F(HalSyncTest, TypeWordSplitsIntoTypeAndFamily) {
    struct Case {
        uint32_t word;
        uint32_t type, family, reported, mgmtBp;
    } const cases[] = {
        {0xC0000000u | 117, 117, 0xC0000000u, 0xC0000000u | 117, 1},
        {0xC0000000u | 118, 118, 0xC0000000u, 0xC0000000u | 118, 0},
        {0x40AB0012u, 18, 0x40000000u, 0x40000012u, 1},
        {0x08000000u | 42, 42, 0x08000000u, 0x08000000u | 42, 0},
        {0xE0000000u | 5, 5, 0xE0000000u, 0xE0000000u | 5, 1},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.word);
        m_reply->setSubElementValue(58, c.word);
        ASSERT_EQ(0, hal_sync_from_grusk(m_reply));
        EXPECT_EQ(c.type, HalSync::info_.sysType);
        EXPECT_EQ(c.family, HalSync::info_.sysFamily);
        unsigned int v = 0;
        EXPECT_EQ(HAL_OK, halGetSystemType(&m_handle, &v, 3000));
        EXPECT_EQ(c.reported, v);
        EXPECT_EQ(HAL_OK, halHasMgmtBp(&m_handle, &v));
        EXPECT_EQ(c.mgmtBp, v);
    }
    unsigned int v = 9;
    // A null handle still fails after synchronisation and clears the output, here from 9 to 0.
    EXPECT_EQ(HAL_ERR_NO_HANDLE, halHasMgmtBp(nullptr, &v));
    EXPECT_EQ(0u, v);
}

TEST_F(HalSyncTest, EveryFieldComesFromItsSubElement) {
    m_reply->setSubElementValue(94, 0x24u);
    m_reply->setSubElementValue(58, 0x40000000u | 18);
    m_reply->setSubElementValue(54, "Host_X");
    m_reply->setSubElementValue(56, "Annun_X");
    m_reply->setSubElementValue(85, "t85");
    m_reply->setSubElementValue(83, 0x1234u);
    m_reply->setSubElementValue(84, 0x5678u);
    m_reply->setSubElementValue(80, 1u);
    m_reply->setSubElementValue(78, 0x11223344u);
    m_reply->setSubElementValue(79, 0xAABBCCDDu);
    m_reply->setSubElementValue(87, 87u);
    m_reply->setSubElementValue(77, 77u);
    m_reply->setSubElementValue(34, 34u);
    m_reply->setSubElementValue(35, 35u);
    m_reply->setSubElementValue(36, 36u);
    m_reply->setSubElementValue(92, 1u);
    m_reply->setSubElementValue(95, "zv1");
    m_reply->setSubElementValue(97, 97u);
    m_reply->setSubElementValue(127, 6u);
    ASSERT_EQ(0, hal_sync_from_grusk(m_reply));
    HalSysInfo const& i = HalSync::info_;
    EXPECT_TRUE(HalSync::init_);
    EXPECT_EQ(0x24u, HalState::stateflags_);
    EXPECT_EQ("Host_X", i.hostComponent);
    EXPECT_EQ("Annun_X", i.annunComponent);
    EXPECT_EQ("t85", i.text85);
    // Sub-element 83 gives the high half and 84 the low half: 0x1234 << 16 | 0x5678 = 0x12345678.
    EXPECT_EQ(0x12345678u, i.value83_84);
    // The word is stored byte-swapped: 0x11223344 becomes 0x44332211.
    EXPECT_EQ(0x44332211u, i.netWord78);
    // Only the low half 0xCCDD of 0xAABBCCDD is kept, byte-swapped to 0xDDCC.
    EXPECT_EQ(0xDDCCu, i.netHalf79);
    EXPECT_EQ(87u, i.value87);
    EXPECT_EQ(77u, i.value77);
    EXPECT_EQ(34u, i.value34);
    EXPECT_EQ(35u, i.value35);
    EXPECT_EQ(36u, i.value36);
    EXPECT_TRUE(i.hasZivo);
    EXPECT_EQ("zv1", i.zivoVersion);
    EXPECT_EQ(97u, i.value97);
    EXPECT_EQ(6u, i.maxSlot);

    // Only the value 1 means the ASIC is there; without 80 = 1 the network
    // fields are 0.
    m_reply->setSubElementValue(92, 2u);
    m_reply->setSubElementValue(80, 0u);
    // Synchronising again from the same element replaces the stored fields, which is what the
    // checks below observe.
    ASSERT_EQ(0, hal_sync_from_grusk(m_reply));
    unsigned int has = 1;
    EXPECT_EQ(HAL_OK, halHasZivo(&m_handle, &has));
    EXPECT_EQ(0u, has);
    EXPECT_EQ(0u, HalSync::info_.netWord78);
}

TEST_F(HalSyncTest, FailureStatusLeavesTheRecords) {
    m_reply->setSubElementValue(58, 0x40000000u | 18);
    ASSERT_EQ(0, hal_sync_from_grusk(m_reply));
    SP_TesslElement_ failed = m_message->createElement(19);
    failed->setSubElementValue(201, 33u);
    failed->setSubElementValue(58, 0x08000000u | 1);
    failed->setSubElementValue(94, 0u);
    // The status in sub-element 201 is returned as it stands.
    EXPECT_EQ(33, hal_sync_from_grusk(failed));
    // A failed reply stores nothing: type 18 from the first reply stays, and the flags keep the
    // default 4, not the failed reply's 0.
    EXPECT_EQ(18u, HalSync::info_.sysType);
    EXPECT_EQ(4u, HalState::stateflags_);
}

}  // namespace

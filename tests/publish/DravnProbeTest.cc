// Publication transactions: the bracket messages, the phase query, the end
// of platform identification and the daemon's results.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DravnHostFixture.h"
#include "publish/dravn_probe.h"

namespace {

using HalTest::DravnItem;
using HalTest::DravnItems;
using HalTest::dravnResult;

// Starts the host as "gruskd" and zeroes the hypervisor network flag. It then drains what the
// start sent, so later reads see only what the test causes.
class DravnProbe : public HalTest::DravnHostFixture {
protected:
    void SetUp() override {
        HalTest::DravnHostFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        ASSERT_EQ(0, start("gruskd"));
        hyp_admin_net_update_ok = 0;
        // What the start sent, read before it is forgotten.
        hostMessages();
        daemon.clearReceived();
        log.clear();
    }

    // Keeps each frame's items and drops the rest of the frame.
    std::vector<DravnItems> sentItems() {
        std::vector<DravnItems> out;
        for (const HalSim::DravnFrame& f : hostMessages()) {
            out.push_back(f.items);
        }
        return out;
    }
};

TEST_F(DravnProbe, BracketsAndQueriesGoOutAloneAndFailuresAreLogged) {
    EXPECT_EQ(0, dravn_indicate_start_transaction());
    EXPECT_EQ(0, dravn_indicate_end_transaction());
    EXPECT_EQ(DRAVN_OK, dravn_indicate_end_platform_id(sock.fd));
    dravn_query_dravn_phase(sock.fd);
    // Each call sends one message of one structure. The phase query wraps 3095 in 2919.
    EXPECT_EQ((std::vector<DravnItems>{{DravnItem::structure(2924)},
                                       {DravnItem::structure(2926)},
                                       {DravnItem::structure(2928)},
                                       {DravnItem::structure(2919, {DravnItem::structure(3095)})}}),
              sentItems());
    // The transaction brackets log nothing when they succeed.
    EXPECT_EQ((std::vector<std::string>{"012a0005:5: Indicating end_platform_id",
                                        "012a0007:7: Querying DRAVN phase"}),
              logLines());

    // Which step fails decides the line; nothing goes out, but for the
    // phase query, which does not clear its record.
    const struct {
        const char* call;
        std::vector<std::string> lines;
        bool phaseSent;
    } cases[] = {
        {"dravnmsg_clear",
         {"012a0003:3: error indicating start transaction - status = 102010c",
          "012a0003:3: error indicating end transaction - status = 102010c",
          "012a0007:7: Querying DRAVN phase"},
         true},
        {"dravnmsg_send",
         {"012a0003:3: error sending start transaction - status = 102010c",
          "012a0003:3: error sending end transaction - status = 102010c",
          "012a0005:5: Indicating end_platform_id", "012a0003:3: Error sending end_platform_id = 102010c",
          "012a0007:7: Querying DRAVN phase", "012a0003:3: Unable to determine DRAVN phase"},
         false},
        {"dravnmsg_set_structure_item",
         {"012a0003:3: error indicating start transaction - status = 102010c",
          "012a0003:3: error indicating end transaction - status = 102010c",
          "012a0007:7: Querying DRAVN phase", "012a0003:3: Unable to determine DRAVN phase"},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        daemon.clearReceived();
        log.clear();
        // For each k, one failure of the named call is armed, and dravn_test_reset clears it
        // before the next step.
        for (int k = 0; k < 4; ++k) {
            ASSERT_EQ(DRAVN_OK, dravn_test_fail_call(c.call, 1, DRAVN_E_IO));
            if (k == 0) {
                EXPECT_EQ(static_cast<int>(DRAVN_E_IO), dravn_indicate_start_transaction());
            } else if (k == 1) {
                EXPECT_EQ(static_cast<int>(DRAVN_E_IO), dravn_indicate_end_transaction());
            } else if (k == 2) {
                // This call returns the status type, where the brackets return an int.
                EXPECT_EQ(DRAVN_E_IO, dravn_indicate_end_platform_id(sock.fd));
            } else {
                dravn_query_dravn_phase(sock.fd);
            }
            dravn_test_reset();
        }
        // Only a failing clear leaves the phase query sent, because that query never calls clear.
        // A failing send or structure set leaves nothing sent.
        EXPECT_EQ(c.phaseSent ? 1u : 0u, sentItems().size());
        EXPECT_EQ(c.lines, logLines());
    }
}

TEST_F(DravnProbe, ResultsSetTheSystemInformationBitAndTheHypervisorNetworkFlag) {
    const uint32_t kSysInfoBit = 0x200000u;
    // In each row, result is the item fed in, flagBefore and flagAfter are hyp_admin_net_update_ok
    // around the request, sysInfoBit is the expected 0x200000 flag and lines is the expected log.
    const struct {
        DravnItem result;
        unsigned char flagBefore;
        unsigned char flagAfter;
        bool sysInfoBit;
        std::vector<std::string> lines;
    } cases[] = {
        {dravnResult(0x01020005, "not implemented", 2911, 9947),
         1,
         0,
         false,
         {"012a0003:3: hal_dravn_process_error: result_code=0x1020005 for result_operation=publication "
          "result_type=hypervisor_admin_network"}},
        {dravnResult(0, "", 2911, 9947),
         0,
         1,
         false,
         {"012a0006:6: hypervisor admin network update succeeded"}},
        {dravnResult(0x01020036, "gone", 2911, 2929),
         1,
         1,
         true,
         {"012a0003:3: hal_dravn_process_error: result_code=0x1020036 for result_operation=publication "
          "result_type=system_information"}},
        // Without an object the result counts as type 0.
        {dravnResult(7, "", 2911),
         1,
         1,
         false,
         {"012a0003:3: hal_dravn_process_error: result_code=0x7 for result_operation=publication "
          "result_type=none"}},
        {dravnResult(0, "", 2906, 711), 0, 0, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(HalSim::dravnText({c.result}));
        // Each row starts with stateflags_ reset to kStateNoResultPoll, so the 0x200000 check sees
        // only this row's result.
        HalState::stateflags_ = HalDravn::kStateNoResultPoll;
        hyp_admin_net_update_ok = c.flagBefore;
        log.clear();
        // The query behind the result shows that the result was consumed
        // whole and the message read on.
        uint32_t id = request({DravnItem::structure(2900, c.result.items),
                               DravnItem::structure(2919, {DravnItem::structure(3095)})});
        EXPECT_EQ(c.flagAfter, hyp_admin_net_update_ok);
        EXPECT_EQ(c.sysInfoBit, (HalState::stateflags_ & kSysInfoBit) != 0);
        // Exactly one answer arrives, the one to the query. The result itself gets no reply.
        EXPECT_EQ(1u, answerTo(id).size());
        EXPECT_EQ(c.lines, logLines());
        daemon.clearReceived();
    }
}

}  // namespace

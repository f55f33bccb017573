#ifndef HAL_TESTS_DRAVNHOSTFIXTURE_H
#define HAL_TESTS_DRAVNHOSTFIXTURE_H

// The core library as a host of the configuration-daemon publication,
// against the simulated daemon (tests/sim/SimDravnDaemon.h), for the tests of
// the connection, the dispatcher and every handler and publisher:
//
//   class MyHandler : public HalTest::DravnHostFixture {};
//   TEST_F(MyHandler, ...) {
//       ASSERT_EQ(0, start("swmgr"));
//       uint32_t id = request({DravnItem::structure(2919, {DravnItem::structure(2853)})});
//       DravnItems answer = answerTo(id);
//   }
//
// Each test runs in a private network (skipped where the machine refuses
// one) on a fixture root and the fake clock, with the daemon listening on
// its local socket and on 127.2.0.2 port 6666, the registry of fakes
// (SvcFakes.h), the unit's state as at load, and the core's log lines
// captured at every level. Bit 0x2 of HalState::stateflags_ is set, so
// that senders do not read the daemon's answers and nothing waits on the
// fake clock; and the daemon answers nothing the host sends (a test that
// wants answers sets a responder of its own), so that the next message the
// host reads is the test's request.

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "DaemonFixture.h"
#include "DravnTree.h"
#include "LogCapture.h"
#include "NetNs.h"
#include "SimDravnDaemon.h"
#include "SvcFakes.h"
#include "client/HalSync.h"
#include "dravn/dravnmsg.h"
#include "publish/hal_dravnif.h"
#include "publish/hal_dravnif_internal.h"

namespace HalTest {

using HalSim::DravnFrame;
using HalSim::DravnItem;
using HalSim::DravnItems;

class DravnHostFixture : public DaemonFixture<HalSim::SimDravnDaemon> {
protected:
    // An operation of the test's own that the host sends to mark how far
    // the daemon has read; neither the daemon nor the host acts on it.
    static constexpr dravn_tag_t kMarkerOp = 2145;
    static constexpr dravn_tag_t kUserNameOp = 5917;

    void SetUp() override {
        std::string const refused = enterPrivateNetwork();
        if (!refused.empty()) {
            GTEST_SKIP() << refused;
        }
        daemon.listenTcp();
        daemon.setResponder([](DravnFrame const&) { return std::optional<DravnItems>(DravnItems()); });
        DaemonFixture<HalSim::SimDravnDaemon>::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        initFakes();
        hal_dravnif_reset_for_test();
        m_savedFlags = HalState::stateflags_;
        HalState::stateflags_ = HalDravn::kStateNoResultPoll;
        m_set = true;
    }

    void TearDown() override {
        if (!m_set) {
            return;
        }
        hal_dravnif_reset_for_test();
        if (sock.fd >= 0) {
            ::close(sock.fd);
            sock.fd = -1;
        }
        daemon.stop();
        HalState::stateflags_ = m_savedFlags;
        dravn_test_reset();
        resetAll();
    }

    // dravn_interface_start as `client`, on the fixture's record.
    int start(std::string const& client) {
        setName(client);
        return dravn_interface_start(m_name, &sock);
    }
    int publishStart() { return dravn_publish_start(&sock); }
    // dravn_interface_stop with the name of the last start.
    void stop() { dravn_interface_stop(m_name, &sock); }

    // Sends `items` from the daemon to the host and has the host poll once
    // (the status of the poll in `polled`); the request's identity.
    uint32_t request(DravnItems const& items, int* polled = nullptr) {
        uint32_t ident = daemon.push(items);
        EXPECT_NE(0u, ident) << "the host is not connected";
        // Nothing would come: the poll would wait for the fake clock.
        int st = ident != 0 ? dravn_interface_poll() : -1;
        if (polled != nullptr) {
            *polled = st;
        }
        return ident;
    }

    // Hands a message of `items` straight to the dispatcher, one operation
    // after another as the poll does; the first non-zero status (what the
    // poll only logs), 0 when every operation was handled.
    dravn_error_t dispatched(DravnItems const& items) {
        dravnmsg_t m;
        std::memset(&m, 0, sizeof m);
        dravn_error_t st = dravnmsg_wake(&m);
        if (st == DRAVN_OK) {
            st = HalSim::dravnBuild(&m, items);
        }
        if (st == DRAVN_OK) {
            st = dravnmsg_rewind(&m);
        }
        for (dravn_tag_t op = st == DRAVN_OK ? dravnmsg_next_tag(&m) : 0; op != 0 && st == DRAVN_OK;
             op = dravnmsg_next_tag(&m)) {
            st = dravn_process_structure_data_item(&m, op);
        }
        dravnmsg_sleep(&m);
        return st;
    }

    // Every message the host has sent so far (the control calls and the
    // test's markers left out), in order: a marker sent behind them on the
    // host's connection shows when the daemon has read them all.
    std::vector<DravnFrame> hostMessages() {
        if (sock.fd >= 0) {
            dravnmsg_t m;
            std::memset(&m, 0, sizeof m);
            EXPECT_EQ(DRAVN_OK, dravnmsg_wake(&m));
            EXPECT_EQ(DRAVN_OK, HalSim::dravnBuild(&m, {DravnItem::structure(kMarkerOp)}));
            EXPECT_EQ(DRAVN_OK, dravnmsg_send(&m, sock.fd));
            uint32_t marker = m.ident;
            dravnmsg_sleep(&m);
            EXPECT_TRUE(eventually([&] {
                for (DravnFrame const& f : daemon.messages()) {
                    if (f.ident == marker) {
                        return true;
                    }
                }
                return false;
            }));
        }
        std::vector<DravnFrame> out;
        for (DravnFrame& f : daemon.messages()) {
            if (f.op(kMarkerOp) == nullptr) {
                out.push_back(std::move(f));
            }
        }
        return out;
    }

    // The items of the host's answers to the request `ident`, all of them
    // arrived (empty when none came).
    DravnItems answerTo(uint32_t ident) {
        DravnItems out;
        for (DravnFrame const& f : hostMessages()) {
            if (f.ident == ident) {
                out.insert(out.end(), f.items.begin(), f.items.end());
            }
        }
        return out;
    }

    // The lines of the core's log, each from its message code on
    // ("012a0005:5: text").
    std::vector<std::string> logLines() { return log.messages(); }

    dravnSock_t sock{-1, 0, 0, 0};
    ScopedLogLevel logLevel{"talvo_libhal", 7};
    LogCapture log{"talvo_libhal"};

private:
    void setName(std::string const& client) { std::snprintf(m_name, sizeof m_name, "%s", client.c_str()); }

    char m_name[64] = "";
    uint32_t m_savedFlags = 0;
    bool m_set = false;
};

// A result structure as the daemon's answers hold it; `object` 0 leaves
// 2904 out.
inline DravnItem dravnResult(uint32_t code, std::string const& text, uint32_t answered, uint32_t object = 0) {
    DravnItems members = {DravnItem::ulong(2901, code), DravnItem::string(2902, text),
                          DravnItem::tagItem(2903, answered)};
    if (object != 0) {
        members.push_back(DravnItem::tagItem(2904, object));
    }
    return DravnItem::structure(2900, members);
}

}  // namespace HalTest

#endif

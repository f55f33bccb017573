// The exchange itself: reply matching, time-outs, the failure codes, the
// open and its refusals, and the answering side.

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "LogCapture.h"
#include "SimClientFixture.h"
#include "client/HalFunc.h"
#include "client/HalSync.h"
#include "logging/norvlog.h"

namespace {

using HalSim::SimReply;

// Operation number of halSetChassisFanSpeed, used for pushReply and shown in the
// unexpected-message log line.
constexpr unsigned int kFanOp = 57;

// Builds a SimReply with one fault set; the lambdas passed in capture nothing, so they convert to
// this plain function pointer.
SimReply fault(void (*set)(SimReply&)) {
    SimReply r;
    set(r);
    return r;
}


class HalExchange : public SimClientTest {};

TEST_F(HalExchange, FaultyRepliesEachEndAsTheirOwnCase) {
    open();
    // Each row gives the fault in the simulated reply, the time-out of the call, the result and
    // the requests the simulator must see. Faults the wait can skip end in HAL_OK; a reply it
    // cannot match, or none in time, ends in HAL_ERR_TIMEOUT.
    struct Case {
        const char* name;
        SimReply reply;
        int timeout;
        int result;
        size_t requestsSeen;
    } const cases[] = {
        {"wrong identifier first, then the right one", fault([](SimReply& r) { r.wrongIdFirst = true; }),
         kTimeout, HAL_OK, 1},
        {"a stray message first", fault([](SimReply& r) { r.strayFirst = true; }), kTimeout, HAL_OK, 1},
        {"operation without the reply bit", fault([](SimReply& r) { r.withoutReplyBit = true; }), kTimeout,
         HAL_OK, 1},
        {"no reply identifier: never the reply", fault([](SimReply& r) { r.withoutReplyId = true; }), 200,
         HAL_ERR_TIMEOUT, 1},
        {"silent", fault([](SimReply& r) { r.silent = true; }), 200, HAL_ERR_TIMEOUT, 1},
        {"late", fault([](SimReply& r) { r.delayMs = 400; }), 100, HAL_ERR_TIMEOUT, 1},
        {"stream dropped in the middle of a block", fault([](SimReply& r) { r.disconnectMidBlock = true; }),
         300, HAL_ERR_TIMEOUT, 1},
        {"time-out 0 sends and returns at once", SimReply(), 0, HAL_ERR_TIMEOUT, 1},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        m_sim->clearRequests();
        m_sim->pushReply(kFanOp, c.reply);
        // Measured to show no call blocks much past its own time-out; one second of slack is
        // allowed on top.
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(c.result, halSetChassisFanSpeed(m_handle, 1, c.timeout));
        auto spent = std::chrono::steady_clock::now() - start;
        EXPECT_LT(spent, std::chrono::milliseconds(c.timeout + 1000));
        // Even a call that times out, including one with time-out 0, must have sent its one
        // request.
        EXPECT_TRUE(m_sim->waitForRequests(c.requestsSeen));
        // Whatever was left over (a late reply, a broken stream), the next
        // request is answered.
        m_sim->clearRequests();
        EXPECT_EQ(HAL_OK, halSetChassisFanSpeed(m_handle, 2, kTimeout));
        EXPECT_EQ(1u, m_sim->requests().size());
    }
}

TEST_F(HalExchange, WrongIdentifierIsLoggedAndTheWaitGoesOn) {
    open();
    HalTest::LogCapture log("talvo_libhal");
    // Level 7 on the library's logger, so the debug line looked for below is captured.
    HalTest::ScopedLogLevel debug("talvo_libhal", 7);
    SimReply r;
    r.wrongIdFirst = true;
    r.delayMs = 50;
    m_sim->pushReply(kFanOp, r);
    EXPECT_EQ(HAL_OK, halSetChassisFanSpeed(m_handle, 1, kTimeout));
    // The message is logged, and the call still returns HAL_OK once the right reply arrives.
    EXPECT_TRUE(log.anyLineWith("halSetChassisFanSpeed : unexpected message 57 (57) received - Id"));
}

// Requests of several threads, each on its own handle, are carried out one
// after another and each gets its own reply.
TEST_F(HalExchange, ThreadsOnSeparateHandlesEachGetTheirReplies) {
    open();
    // Opened before the threads start, so its own open request is also in requests().
    hal_handle* second = halOpen(const_cast<char*>("client_two"), kTimeout);
    ASSERT_NE(nullptr, second);
    std::atomic<int> failures{0};
    // Each thread asks 20 times and counts any failure or wrong slot; the counter is atomic since
    // both threads bump it.
    auto work = [&](hal_handle* h) {
        for (int i = 0; i < 20; ++i) {
            unsigned int slot = 0, total = 0;
            if (halGetChassisSlot(h, &slot, &total, kTimeout) != HAL_OK || slot != 3) {
                ++failures;
            }
        }
    };
    // One answer for op 43 that every request gets; slot 3 is the value each thread expects.
    m_sim->setReply(43, SimReply().set(166, 3).set(233, 8));
    std::thread a(work, m_handle);
    std::thread b(work, second);
    a.join();
    b.join();
    EXPECT_EQ(0, failures.load());
    EXPECT_EQ(40u, m_sim->requests().size() - 1);  // and the second open
    halClose(second);
}

TEST_F(HalExchange, ReplyWithoutStatusCountsAsSuccess) {
    open();
    SimReply r;
    // status is optional; clearing it sends a reply with no status at all.
    r.status.reset();
    m_sim->pushReply(26, r);
    EXPECT_EQ(HAL_OK, halSetManagementIfMedia(m_handle, 1, kTimeout));
}

TEST_F(HalExchange, ConsecutiveRequestsTakeConsecutiveIdentifiers) {
    open();
    EXPECT_EQ(HAL_OK, halSetChassisFanSpeed(m_handle, 1, kTimeout));
    EXPECT_EQ(HAL_OK, halSetChassisFanSpeed(m_handle, 2, kTimeout));
    std::vector<HalSim::SimRequest> r = m_sim->requests();
    ASSERT_EQ(2u, r.size());
    // Each request on a handle takes the identifier after the previous one.
    EXPECT_EQ(r[0].id + 1, r[1].id);
}

TEST_F(HalExchange, ArgumentChecksAnswerBeforeAnyMessage) {
    open();
    char id[8];
    // One byte more than each limit allows, for the too-long checks.
    unsigned char data[HAL_STORAGE_MAX + 1] = {};
    unsigned char buf[HAL_SFP_INFO_MAX + 1];
    unsigned int count = 0;
    // Both arguments null gives the buffer error, so the id buffer is checked before the handle.
    EXPECT_EQ(HAL_ERR_NULL_ID_BUFFER, halGetChassisId(nullptr, nullptr, 8, kTimeout));
    EXPECT_EQ(HAL_ERR_NO_HANDLE, halGetChassisId(nullptr, id, sizeof(id), kTimeout));
    EXPECT_EQ(HAL_ERR_NO_HANDLE, halGetChassisAllSlots(m_handle, nullptr, &count, kTimeout));
    EXPECT_EQ(HAL_ERR_BAUD, halSetSerialConsole(m_handle, 38400, kTimeout));
    EXPECT_EQ(HAL_ERR_TOO_LONG, halStorageWrite(m_handle, data, 0, HAL_STORAGE_MAX + 1, kTimeout));
    EXPECT_EQ(HAL_ERR_TOO_LONG, halStorageRead(m_handle, data, 0, HAL_STORAGE_MAX + 1, kTimeout));
    EXPECT_EQ(HAL_ERR_TOO_LONG, halSFPInfoGet(m_handle, buf, const_cast<char*>("s"), 0, 65, kTimeout));
    EXPECT_EQ(HAL_ERR_NULL_ADDRESS, halManagementIpAdd(m_handle, nullptr, "l", 0, kTimeout));
    EXPECT_EQ(HAL_ERR_NULL_ADDRESS,
              halManagementRouteAdd(m_handle, "1.2.3.0", nullptr, nullptr, 24, 0, 0, kTimeout));
    EXPECT_EQ(HAL_ERR_NO_HANDLE, halStuffOptionFiber(m_handle, nullptr, kTimeout));
    unsigned int v = 5;
    // Not implemented, yet the output is still set to 0.
    EXPECT_EQ(HAL_ERR_NOT_IMPLEMENTED, halSFPDuplexGet(m_handle, 0, &v, kTimeout));
    EXPECT_EQ(0u, v);
    // These two return HAL_OK without sending anything, as the empty request list at the end
    // shows.
    EXPECT_EQ(HAL_OK, halLcdStatus(m_handle, 1, kTimeout));
    EXPECT_EQ(HAL_OK, halAnnunciatorState(m_handle, 1, 2, kTimeout));
    EXPECT_TRUE(m_sim->requests().empty());
}

TEST_F(HalExchange, ZivoRequestsDependOnThePlatform) {
    HalSim::SimPlatform k66;
    k66.typeWord = 0x40000000u | 78;
    k66.zivo = 0;
    // On this platform with zivo 0, the reset returns HAL_OK and the SDRAM query HAL_ERR_NO_ZIVO,
    // neither sending a request.
    open(k66);
    EXPECT_EQ(HAL_OK, halResetZivo(m_handle, 1, kTimeout));
    unsigned char a = 9, b = 9, rank = 9, d = 9, bank = 9, density = 9;
    EXPECT_EQ(HAL_ERR_NO_ZIVO, halGetZivoSdramData(m_handle, &a, &b, &rank, &d, &bank, &density, kTimeout));
    // The outputs start at 9 and come back zeroed, so a, b and bank are cleared even though the
    // call fails.
    EXPECT_EQ(0, a + b + bank);
    EXPECT_TRUE(m_sim->requests().empty());
}

TEST_F(HalExchange, NoZivoOnAnotherPlatformGivesItsCode) {
    HalSim::SimPlatform p;
    p.zivo = 2;  // only 1 means present
    open(p);
    EXPECT_EQ(HAL_ERR_NO_ZIVO, halResetZivoCam(m_handle, 1, kTimeout));
    EXPECT_TRUE(m_sim->requests().empty());
}

TEST_F(HalExchange, UnsupportedPlatformBitRefusesMarkedRequests) {
    open();
    // info_ is static state shared by all tests, so the bit is put back afterwards; a failing
    // EXPECT_EQ does not stop the test, so the restore is reached.
    uint32_t saved = HalSync::info_.sysType;
    HalSync::info_.sysType |= HAL_SYSTYPE_UNSUPPORTED_BIT;
    unsigned int v = 0;
    EXPECT_EQ(HAL_ERR_UNSUPPORTED, halReset(m_handle, 0, kTimeout));
    EXPECT_EQ(HAL_ERR_UNSUPPORTED, halSFPDetectGet(m_handle, &v, kTimeout));
    EXPECT_EQ(HAL_ERR_UNSUPPORTED, halAnnunciatorInit(m_handle, kTimeout));
    HalSync::info_.sysType = saved;
    EXPECT_TRUE(m_sim->requests().empty());
}

TEST_F(HalExchange, UnreachableComponentIsASendFailure) {
    HalSim::SimPlatform p;
    // A component name missing from the directory makes the send fail instead of timing out.
    p.annunComponent = "Nobody_Listed";
    open(p);
    EXPECT_EQ(HAL_ERR_SEND, halAnnunciatorInit(m_handle, kTimeout));
}

TEST_F(HalExchange, WaitOnAnUnopenedTerminalFails) {
    hal_handle closed;
    SP_TesslElement_ element;
    SP_HalMessage_ message;
    // On an unopened handle a call with a wait fails with HAL_ERR_WAIT, while time-out 0 reports
    // HAL_ERR_TIMEOUT.
    EXPECT_EQ(HAL_ERR_WAIT, hal_receive_retry(&closed, element, message, 100, 1, "test", 1));
    EXPECT_EQ(HAL_ERR_TIMEOUT, hal_receive_retry(&closed, element, message, 0, 1, "test", 1));
}

TEST_F(HalExchange, OpenStoresTheSystemInformation) {
    HalSim::SimPlatform p;
    p.typeWord = 0xC0000000u | 117;
    open(p);
    // The open reply's type word is split: the low part 117 becomes sysType and the top bits
    // 0xC0000000 become sysFamily.
    EXPECT_EQ(117u, HalSync::info_.sysType);
    EXPECT_EQ(0xC0000000u, HalSync::info_.sysFamily);
    EXPECT_EQ("Host_Blade", HalSync::info_.hostComponent);
    unsigned int type = 0, has = 0;
    // halGetSystemType returns the whole word, and both queries are answered from the stored
    // information without a request.
    EXPECT_EQ(HAL_OK, halGetSystemType(m_handle, &type, kTimeout));
    EXPECT_EQ(p.typeWord, type);
    EXPECT_EQ(HAL_OK, halHasMgmtBp(m_handle, &has));
    EXPECT_EQ(1u, has);
    std::vector<HalSim::SimRequest> none = m_sim->requests();
    EXPECT_TRUE(none.empty());
}

TEST_F(HalExchange, OpenIsRefusedWithoutAnInitialisedKnownPlatform) {
    // Each row changes the open reply: state flags 0 for not initialised, a type word with a zero
    // low part for an unknown platform, a status of 9 for a failed sync; each is refused with its
    // own log line.
    struct Case {
        const char* name;
        uint32_t flags;
        uint32_t type;
        std::optional<unsigned int> status;
        const char* line;
    } const cases[] = {
        {"not initialised", 0x0, 0x40000000u | 18, 0u, "HalOpen: HAL not yet initialized (refused)"},
        {"unknown platform", 0x4, 0x40000000u, 0u, "HalOpen: Platform unknown (refused)"},
        {"failure status", 0x4, 0x40000000u | 18, 9u, "HalOpen: error in trying to sync with HAL (refused)"},
    };
    HalSim::SimPlatform p;
    // The manager is started once, and each row pushes its own open reply.
    startManager(p);
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        HalTest::LogCapture log("talvo_libhal");
        HalTest::ScopedLogLevel debug("talvo_libhal", 7);
        p.stateFlags = c.flags;
        p.typeWord = c.type;
        // openReply builds the normal reply for p, and the row then overrides its status.
        SimReply r = HalSim::openReply(p);
        r.status = c.status;
        m_sim->pushReply(HalSim::SimChassisManager::kOpenOp, r);
        EXPECT_EQ(nullptr, halOpen(const_cast<char*>("refused"), kTimeout));
        EXPECT_TRUE(log.anyLineWith(c.line)) << log.text();
    }
    // A refused open still stored what the reply said.
    EXPECT_TRUE(HalSync::init_);
    EXPECT_EQ(0u, HalSync::info_.sysType);
}

TEST_F(HalExchange, OpenWithoutAManagerTimesOutToNull) {
    // A directory is written but no manager is started, so the open gets no answer and returns
    // null after the 100 ms wait.
    m_root.write("etc/hal.names.directory",
                 HalSim::SimChassisManager::directoryText(m_root.path(), components()));
    EXPECT_EQ(nullptr, halOpen(const_cast<char*>("lonely"), 100));
    // A null name gives null, and null handles give HAL_ERR_NO_HANDLE and 0.
    EXPECT_EQ(nullptr, halOpen(nullptr, 100));
    EXPECT_EQ(HAL_ERR_NO_HANDLE, halClose(nullptr));
    EXPECT_EQ(0, hal_component_close(nullptr));
}

// A component that answers with this library: the reply carries the
// operation with bit 15 and the answering side's own identifier; a reply is
// never answered.
TEST_F(HalExchange, ReplyToRequestAnswersOnceAndNeverAReply) {
    m_root.write("etc/hal.names.directory",
                 HalSim::SimChassisManager::directoryText(m_root.path(), {"Server_X"}));
    // The server side uses this library, while the client is a bare terminal, so the test builds
    // the request by hand.
    hal_handle* server = hal_component_open(const_cast<char*>("Server_X"));
    ASSERT_NE(nullptr, server);
    TesslTerminal_ client;
    ASSERT_TRUE(client.open("Client_Y", m_root.file("etc/hal.names.directory").c_str()));

    SP_HalMessage_ request;
    ASSERT_TRUE(client.createMessage(request));
    // Sub-element 42 carries the operation (57) and 40 the sender's identifier (5), the same
    // numbers read back from the reply below.
    SP_TesslElement_ body = request->createElement(124);
    body->setSubElementValue(42, 57u);
    body->setSubElementValue(40, 5u);
    request->setPayload(body);
    request->setDestination("Server_X");
    ASSERT_TRUE(client.sendMessage(request));

    SP_HalMessage_ received;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // Poll both terminals in 5 ms steps for up to 3 seconds until the server has the request.
    while (received.isNull() && std::chrono::steady_clock::now() < deadline) {
        TesslTerminal_::pollFd(nullptr, 0, 5, {&client, &server->terminal});
        server->terminal.receiveMessage(received);
    }
    ASSERT_FALSE(received.isNull());
    SP_TesslElement_ asked = received->getPayload();
    // The server sets sub-element 41 to the client's identifier 5 before replying with the payload
    // it received.
    asked->setSubElementValue(41, 5u);
    asked->setSubElementValue(201, 0u);
    SP_HalMessage_ carrier;
    ASSERT_TRUE(server->terminal.createMessage(carrier));
    EXPECT_EQ(0, hal_reply_to_request(const_cast<char*>("Client_Y"), server, asked, carrier));

    SP_HalMessage_ reply;
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (reply.isNull() && std::chrono::steady_clock::now() < deadline) {
        TesslTerminal_::pollFd(nullptr, 0, 5, {&client, &server->terminal});
        client.receiveMessage(reply);
    }
    ASSERT_FALSE(reply.isNull());
    unsigned int op = 0, replyId = 0, ownId = 0;
    SP_TesslElement_ answer = reply->getPayload();
    answer->getSubElementValue(42, op);
    answer->getSubElementValue(41, replyId);
    answer->getSubElementValue(40, ownId);
    // The reply's operation has bit 15 set (57 | 0x8000), 41 echoes the client's 5, and 40 holds
    // the server's own identifier, not the client's.
    EXPECT_EQ(57u | 0x8000u, op);
    EXPECT_EQ(5u, replyId);
    EXPECT_NE(5u, ownId);

    HalTest::LogCapture log("talvo_libhal");
    SP_HalMessage_ again;
    server->terminal.createMessage(again);
    // Replying to a payload that already carries bit 15 returns 1 and logs the loop breaker line
    // instead of sending.
    EXPECT_EQ(1, hal_reply_to_request(const_cast<char*>("Client_Y"), server, answer, again));
    EXPECT_TRUE(log.anyLineWith("loop breaker: don't send reply for a reply!"));
    client.close();
    // Closing the opened component returns 0.
    EXPECT_EQ(0, hal_component_close(server));
}

}  // namespace

#ifndef HAL_TESTS_CLIENT_SIMCLIENTFIXTURE_H
#define HAL_TESTS_CLIENT_SIMCLIENTFIXTURE_H

// A client handle opened against the simulated chassis manager, on a name
// directory of the test's own fixture root.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "SimChassisManager.h"
#include "TestFiles.h"
#include "client/hal.h"

class SimClientTest : public ::testing::Test {
public:
    static constexpr int kTimeout = 3000;

protected:
    static std::vector<std::string> components() {
        return {"Host_GRusk", "SCCP_Tervox", "Host_Blade", "Annun_Panel"};
    }

    // Starts the manager with `platform` in its open reply; no handle yet.
    void startManager(HalSim::SimPlatform const& platform = HalSim::SimPlatform()) {
        m_root.write("etc/hal.names.directory",
                     HalSim::SimChassisManager::directoryText(m_root.path(), components()));
        m_sim.reset(new HalSim::SimChassisManager(m_root.file("etc/hal.names.directory"), components()));
        m_sim->setReply(HalSim::SimChassisManager::kOpenOp, HalSim::openReply(platform));
        ASSERT_TRUE(m_sim->start());
    }

    // Starts the manager and opens a handle; the open request is forgotten.
    void open(HalSim::SimPlatform const& platform = HalSim::SimPlatform()) {
        startManager(platform);
        m_handle = halOpen(const_cast<char*>("client_test"), kTimeout);
        ASSERT_NE(nullptr, m_handle);
        m_sim->clearRequests();
    }

    // The one request recorded since the last clear.
    HalSim::SimRequest onlyRequest() {
        std::vector<HalSim::SimRequest> r = m_sim->requests();
        EXPECT_EQ(1u, r.size());
        return r.empty() ? HalSim::SimRequest() : r.front();
    }

    void TearDown() override {
        if (m_handle != nullptr) {
            halClose(m_handle);
        }
        m_sim.reset();
    }

    HalTest::FixtureRoot m_root;
    std::unique_ptr<HalSim::SimChassisManager> m_sim;
    hal_handle* m_handle = nullptr;
};

#endif

#ifndef HAL_TESTS_SIM_SIMSASKELSTORE_H
#define HAL_TESTS_SIM_SIMSASKELSTORE_H

// A store that a LOP serves as one object of 256 sub-blocks of 32 bytes,
// read with a get and written with a set of one whole sub-block: by default
// the key store, object 0x0173 on the blade's own LOP; the Q665 blades'
// store is object 0x0021 on the chassis node 0x10. Every sub-block can be
// made to fail its reads or its writes, with a coded error (the daemon fails
// the command, the LOP's result carries the code) or a short reply (fewer
// than 32 data bytes).

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "SimLopDaemon.h"

namespace HalSim {

class SimSaskelStore {
public:
    static constexpr uint16_t kObj = 0x0173;
    static constexpr uint8_t kOwnLop = 0xFF;
    static constexpr uint16_t kUlvarethObj = 0x0021;
    static constexpr uint8_t kChassisNode = 0x10;
    static constexpr std::size_t kSubBlocks = 256;
    static constexpr std::size_t kSubBlockSize = 32;
    static constexpr std::size_t kSize = kSubBlocks * kSubBlockSize;

    struct Fault {
        enum Kind { kCoded, kShort } kind = kCoded;
        uint8_t code = 0x2E;    // kCoded: the LOP's result
        std::size_t bytes = 0;  // kShort: the data bytes sent
    };
    static Fault coded(uint8_t code) { return Fault{Fault::kCoded, code, 0}; }
    static Fault shortReply(std::size_t bytes) { return Fault{Fault::kShort, 0, bytes}; }

    // Starts zeroed; serves `obj` of `node` on `daemon` (which must outlive
    // the model) at once.
    explicit SimSaskelStore(SimLopDaemon& daemon, uint16_t obj = kObj, uint8_t node = kOwnLop);
    ~SimSaskelStore();
    SimSaskelStore(SimSaskelStore const&) = delete;
    SimSaskelStore& operator=(SimSaskelStore const&) = delete;

    std::vector<uint8_t> bytes();
    void load(std::size_t offset, std::vector<uint8_t> const& data);

    void failReads(uint8_t subBlock, Fault fault);
    void failWrites(uint8_t subBlock, Fault fault);
    void clearFaults();

    // The commands served so far: (action, sub-block), 1 a read, 2 a write.
    std::vector<std::pair<uint8_t, uint8_t>> commands();
    void clearCommands();

private:
    SimLopAnswer serve(uint8_t action, uint8_t subObj, std::vector<uint8_t> const& payload);
    static SimLopAnswer faulty(Fault const& f, std::vector<uint8_t> data);

    SimLopDaemon& m_daemon;
    uint16_t m_obj;
    uint8_t m_node;
    std::mutex m_mutex;
    std::vector<uint8_t> m_bytes;
    std::map<uint8_t, Fault> m_readFaults;
    std::map<uint8_t, Fault> m_writeFaults;
    std::vector<std::pair<uint8_t, uint8_t>> m_commands;
};

}  // namespace HalSim

#endif

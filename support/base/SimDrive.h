#ifndef HAL_BASE_SIMDRIVE_H
#define HAL_BASE_SIMDRIVE_H

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Hal {
namespace Hw {

// Simulated ATA disks behind the drive commands of the SimBackend. A disk is
// a file (usually a scratch file under the fixture root standing in for its
// device node) and is recognised by the file a descriptor is open on, so the
// device code opens its node as it would in production. Each disk answers
// IDENTIFY DEVICE with its model and serial, and SMART READ DATA and READ
// THRESHOLDS with its two tables. A descriptor open on anything else answers
// no drive command (ENOTTY), as a plain file does.
class SimDrive {
public:
    // One entry of the SMART value table.
    struct Attr {
        uint8_t id;
        uint16_t flags;
        uint8_t current;
        uint8_t worst;
        uint64_t raw;  // 48 bits are kept
    };
    // One entry of the threshold table.
    struct Threshold {
        uint8_t id;
        uint8_t threshold;
    };

    // Registers the disk whose node is `node` (an existing file). The model
    // (40 characters) and serial (20) are padded with blanks as a drive pads
    // them. Entry i of each table lands at index i; at most 30 are kept. An
    // empty threshold table gets one entry per attribute with threshold 0.
    void addDisk(std::string const& node, std::string const& model, std::string const& serial,
                 std::vector<Attr> const& attrs, std::vector<Threshold> const& thresholds = {});
    // Every drive command to the disk fails with `err` (0 clears it).
    void failCommands(std::string const& node, int err);
    // Drive commands the disk has answered or refused.
    int commands(std::string const& node);

    // The backend's side: answers the command block in `buf` for the disk
    // open on `fd`; 0 or an errno value.
    int command(int fd, unsigned char* buf);

private:
    struct Disk {
        std::vector<unsigned char> identify;    // 512 bytes
        std::vector<unsigned char> values;      // 512 bytes
        std::vector<unsigned char> thresholds;  // 512 bytes
        int err = 0;
        int commands = 0;
    };
    typedef std::pair<dev_t, ino_t> Key;

    static bool keyOf(std::string const& node, Key& key);
    Disk* find(std::string const& node);

    std::mutex m_mutex;
    std::map<Key, Disk> m_disks;
};

}  // namespace Hw
}  // namespace Hal

#endif

/*
 * Builds and answers simulated ATA disks. addDisk lays out three 512-byte sectors per disk, the
 * identify data and the two SMART tables, and stores them under the node's device and inode.
 * command matches a descriptor's file to a disk, counts the command, and copies the chosen sector
 * after the four-byte command block. All table access runs under m_mutex.
 */
#include "base/SimDrive.h"

#include <sys/stat.h>

#include <cerrno>
#include <stdexcept>

#include "base/HwBackend.h"

namespace Hal {
namespace Hw {

namespace {

const unsigned kSector = 512;
const unsigned kEntries = 30;
const unsigned kEntryBytes = 12;
const unsigned kTableStart = 2;
const unsigned kSerialAt = 20;
const unsigned kSerialLen = 20;
const unsigned kModelAt = 54;
const unsigned kModelLen = 40;

// ATA strings: blank-padded, two characters per word, the first in the high
// byte, so each pair comes out swapped in memory.
void putAtaString(std::vector<unsigned char>& sector, unsigned at, unsigned len, std::string text) {
    // resize pads short text with blanks and cuts long text, so a 45-character model keeps 40.
    text.resize(len, ' ');
    for (unsigned i = 0; i + 1 < len; i += 2) {
        // For the text "AB", the sector gets 'B' then 'A'.
        sector[at + i] = static_cast<unsigned char>(text[i + 1]);
        sector[at + i + 1] = static_cast<unsigned char>(text[i]);
    }
}

void putLe16(std::vector<unsigned char>& sector, unsigned at, unsigned value) {
    sector[at] = static_cast<unsigned char>(value & 0xFF);
    sector[at + 1] = static_cast<unsigned char>((value >> 8) & 0xFF);
}

// The block a caller must send for each answer.
bool isBlock(unsigned char const* buf, unsigned char cmd, unsigned char sector, unsigned char feature) {
    // Command, sector and feature bytes must match exactly, and byte 3 must be 1.
    return buf[0] == cmd && buf[1] == sector && buf[2] == feature && buf[3] == 1;
}

}  // namespace

bool SimDrive::keyOf(std::string const& node, Key& key) {
    struct stat st;
    if (stat(node.c_str(), &st) != 0) {
        return false;
    }
    key = Key(st.st_dev, st.st_ino);
    return true;
}

SimDrive::Disk* SimDrive::find(std::string const& node) {
    Key key;
    if (!keyOf(node, key)) {
        // A thrown exception releases the caller's lock_guard on the way out.
        throw std::invalid_argument("simulated disk node missing: " + node);
    }
    auto it = m_disks.find(key);
    if (it == m_disks.end()) {
        throw std::invalid_argument("no simulated disk at " + node);
    }
    return &it->second;
}

void SimDrive::addDisk(std::string const& node, std::string const& model, std::string const& serial,
                       std::vector<Attr> const& attrs, std::vector<Threshold> const& thresholds) {
    Key key;
    if (!keyOf(node, key)) {
        throw std::invalid_argument("simulated disk node missing: " + node);
    }
    Disk d;
    d.identify.assign(kSector, 0);
    putAtaString(d.identify, kSerialAt, kSerialLen, serial);
    putAtaString(d.identify, kModelAt, kModelLen, model);

    d.values.assign(kSector, 0);
    putLe16(d.values, 0, 0x10);
    // Entry i starts at 2 + 12i: entry 0 at byte 2 and entry 29 at byte 350, so thirty entries end
    // at byte 361, inside the sector. Extra attributes are dropped.
    for (unsigned i = 0; i < attrs.size() && i < kEntries; ++i) {
        unsigned at = kTableStart + i * kEntryBytes;
        d.values[at] = attrs[i].id;
        putLe16(d.values, at + 1, attrs[i].flags);
        d.values[at + 3] = attrs[i].current;
        d.values[at + 4] = attrs[i].worst;
        // The raw value is written low byte first across six bytes, so bits above 48 are lost.
        for (unsigned b = 0; b < 6; ++b) {
            d.values[at + 5 + b] = static_cast<unsigned char>((attrs[i].raw >> (8 * b)) & 0xFF);
        }
    }

    std::vector<Threshold> limits = thresholds;
    if (limits.empty()) {
        // Default thresholds follow every attribute here, but the loop below keeps only the first
        // 30.
        for (Attr const& a : attrs) {
            limits.push_back({a.id, 0});
        }
    }
    d.thresholds.assign(kSector, 0);
    putLe16(d.thresholds, 0, 0x10);
    for (unsigned i = 0; i < limits.size() && i < kEntries; ++i) {
        unsigned at = kTableStart + i * kEntryBytes;
        d.thresholds[at] = limits[i].id;
        d.thresholds[at + 1] = limits[i].threshold;
    }

    std::lock_guard<std::mutex> lock(m_mutex);
    // Assignment replaces any disk already on this file, so its command count and fault start
    // over.
    m_disks[key] = d;
}

void SimDrive::failCommands(std::string const& node, int err) {
    std::lock_guard<std::mutex> lock(m_mutex);
    find(node)->err = err;
}

int SimDrive::commands(std::string const& node) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return find(node)->commands;
}

int SimDrive::command(int fd, unsigned char* buf) {
    struct stat st;
    if (fstat(fd, &st) != 0) {
        return errno;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_disks.find(Key(st.st_dev, st.st_ino));
    if (it == m_disks.end()) {
        return ENOTTY;
    }
    Disk& d = it->second;
    // The command is counted before the fault check, so refused commands count too.
    ++d.commands;
    if (d.err != 0) {
        return d.err;
    }
    std::vector<unsigned char> const* sector = nullptr;
    if (isBlock(buf, 0xEC, 0, 0)) {
        sector = &d.identify;
    } else if (isBlock(buf, 0xB0, 0, 0xD0)) {
        sector = &d.values;
    } else if (isBlock(buf, 0xB0, 1, 0xD1)) {
        sector = &d.thresholds;
    } else {
        return EIO;  // what a drive aborting an unknown command gives
    }
    // The answer starts after the four command bytes, so buf must hold 516 bytes.
    for (unsigned i = 0; i < kSector; ++i) {
        buf[4 + i] = (*sector)[i];
    }
    return 0;
}

}  // namespace Hw
}  // namespace Hal

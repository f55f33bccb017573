/*
 * Sends IDENTIFY DEVICE and the SMART read-data and read-thresholds commands to one open disk
 * through the backend's drive-command call, and decodes the sector that comes back. hdDiskGetData
 * fills a four-byte command block at the front of the buffer, and the sector lands right after it.
 * getDetailsAta takes the byte-swapped model and serial text out of the IDENTIFY sector.
 * getDetailsSsd decodes the attribute table and finds three attributes by id. It then reuses the
 * same buffer for the thresholds sector and reads each threshold at the same entry index as its
 * attribute. The object owns the descriptor and closes it on destruction.
 */
#include "dev/disk/DiskDeviceDetail.h"

#include <fcntl.h>
#include <unistd.h>

#include <utility>

#include "base/HalRoot.h"
#include "base/HwBackend.h"
#include "core/LogDev.h"
#include "dev/disk/DiskInfoErr.h"

namespace Hal {

namespace {

const char kSite[] = "DiskDeviceDetail";
const unsigned kHeader = 4;  // command block before the data sector
// The table follows the two-byte revision word; each 12-byte entry holds id, two flag bytes,
// current, worst and six raw bytes.
const unsigned kTableStart = 2;
const unsigned kEntryBytes = 12;
// Byte offsets of the serial (word 10) and model (word 27) text within the IDENTIFY data.
const unsigned kSerialAt = 20;
const unsigned kSerialLen = 20;
const unsigned kModelAt = 54;
const unsigned kModelLen = 40;
const int kPowerOnHours = 9;
const int kAvailableSpace = 232;
const int kWearIndicator = 233;

// An ATA string: two characters per word, the first in the high byte.
std::string ataString(unsigned char const* p, unsigned len) {
    std::string s(reinterpret_cast<char const*>(p), len);
    for (unsigned i = 0; i + 1 < len; i += 2) {
        std::swap(s[i], s[i + 1]);
    }
    return s;
}

// Drops the blanks and tabs at both ends; a text of nothing else stays as it is.
std::string trimmed(std::string const& s) {
    std::string::size_type first = s.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return s;
    }
    std::string::size_type last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

unsigned le16(unsigned char const* p) {
    // Little-endian: bytes 0x10 0x00 give 16.
    return static_cast<unsigned>(p[0]) | static_cast<unsigned>(p[1]) << 8;
}

uint8_t thresholdAt(unsigned char const* sector, int index) {
    // In the thresholds sector, byte 1 of each entry holds the threshold.
    return sector[kTableStart + static_cast<unsigned>(index) * kEntryBytes + 1];
}

}  // namespace

// All 30 entries are decoded, empty ones too (id 0). The raw value is built little-endian from six
// bytes: 0x10 0x27 then zeros gives 10000.
_AtaSmartValues _AtaSmartValues::decode(unsigned char const* sector) {
    _AtaSmartValues v;
    v.revision = static_cast<uint16_t>(le16(sector));
    for (unsigned i = 0; i < kEntries; ++i) {
        unsigned char const* e = sector + kTableStart + i * kEntryBytes;
        v.entries[i].id = e[0];
        v.entries[i].flags = static_cast<uint16_t>(le16(e + 1));
        v.entries[i].current = e[3];
        v.entries[i].worst = e[4];
        uint64_t raw = 0;
        for (unsigned b = 0; b < 6; ++b) {
            raw |= static_cast<uint64_t>(e[5 + b]) << (8 * b);
        }
        v.entries[i].raw = raw;
    }
    return v;
}

DiskDeviceDetail::DiskDeviceDetail(std::string const& path)
    : fd_(open(rootedPath(path).c_str(), O_RDONLY | O_CLOEXEC)) {
    if (fd_ < 0) {
        throw DiskInfoOpenErr();
    }
}

DiskDeviceDetail::~DiskDeviceDetail() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

int DiskDeviceDetail::hdDiskGetData(std::vector<unsigned char>& buf, int command) {
    // Checked before the four command bytes are written, so a short buffer is never written.
    if (buf.size() < Hw::Backend::kDriveCmdBytes) {
        return -1;
    }
    // Command, sector number (SMART LBA-low), feature, sector count.
    switch (command) {
        case kIdentify:
            buf[0] = 0xEC, buf[1] = 0, buf[2] = 0;
            break;
        case kSmartValues:
            buf[0] = 0xB0, buf[1] = 0, buf[2] = 0xD0;
            break;
        case kSmartThresholds:
            buf[0] = 0xB0, buf[1] = 1, buf[2] = 0xD1;
            break;
        default:
            return -1;
    }
    // One sector per command.
    buf[3] = 1;
    return Hw::backend().driveCmd(fd_, buf.data()) == 0 ? 0 : -1;
}

void DiskDeviceDetail::getDetailsAta(std::string& model, std::string& serial) {
    std::vector<unsigned char> buf(Hw::Backend::kDriveCmdBytes, 0);
    if (hdDiskGetData(buf, kIdentify) != 0) {
        throw DiskInfoIoErr();
    }
    // Skips the command block to reach the sector.
    unsigned char const* data = buf.data() + kHeader;
    model = trimmed(ataString(data + kModelAt, kModelLen));
    serial = trimmed(ataString(data + kSerialAt, kSerialLen));
}

bool DiskDeviceDetail::getDetailsSsd(uint64_t& powerOnHours, DiskInfo::WearoutInfo& wearIndicator,
                                     DiskInfo::WearoutInfo& availableSpace) {
    std::vector<unsigned char> buf(Hw::Backend::kDriveCmdBytes, 0);
    if (hdDiskGetData(buf, kSmartValues) != 0) {
        throw DiskInfoIoErr();
    }
    _AtaSmartValues values = _AtaSmartValues::decode(buf.data() + kHeader);
    // A missing power-on-hours attribute throws before the wear attributes are looked at.
    int hours = findSmartAttribute(&values, kPowerOnHours);
    if (hours < 0) {
        throw DiskInfoIoErr();
    }
    int space = findSmartAttribute(&values, kAvailableSpace);
    int wear = findSmartAttribute(&values, kWearIndicator);

    // The thresholds command is sent even when a wear attribute is missing, so a failure here
    // throws instead of returning false. Overwriting buf is harmless because values already holds
    // the decoded table.
    if (hdDiskGetData(buf, kSmartThresholds) != 0) {
        throw DiskInfoIoErr();
    }
    // Nothing is written to the outputs before this check.
    if (space < 0 || wear < 0) {
        return false;
    }
    unsigned char const* limits = buf.data() + kHeader;
    // Hours come from the raw count; the wear fields use the normalised current and worst bytes.
    powerOnHours = values.entries[hours].raw;
    wearIndicator.current = values.entries[wear].current;
    wearIndicator.worst = values.entries[wear].worst;
    wearIndicator.threshold = thresholdAt(limits, wear);
    availableSpace.current = values.entries[space].current;
    availableSpace.worst = values.entries[space].worst;
    availableSpace.threshold = thresholdAt(limits, space);

    LogDev::Ostream os;
    os(LOG_LVL_DEBUG, kSite, __LINE__, true)
        << "All wearout info found:"
        << " power_on_hours=" << powerOnHours << ",wear_indicator.current=" << unsigned(wearIndicator.current)
        << ",wear_indicator.worst=" << unsigned(wearIndicator.worst)
        << ",wear_indicator.threshold=" << unsigned(wearIndicator.threshold)
        << ",available_space.current=" << unsigned(availableSpace.current)
        << ",available_space.worst=" << unsigned(availableSpace.worst)
        << ",available_space.threshold=" << unsigned(availableSpace.threshold) << std::endl;
    return true;
}

int DiskDeviceDetail::findSmartAttribute(_AtaSmartValues const* values, int attribute) {
    if (values == nullptr) {
        LogDev::Ostream os;
        os(LOG_LVL_ERR, kSite, __LINE__, true) << "Invalid SMART values" << std::endl;
        return -1;
    }
    // Linear scan; the first entry with that id wins.
    for (unsigned i = 0; i < _AtaSmartValues::kEntries; ++i) {
        _AtaSmartValues::Entry const& e = values->entries[i];
        if (e.id != attribute) {
            continue;
        }
        LogDev::Ostream os;
        os(LOG_LVL_DEBUG, kSite, __LINE__, true)
            << "Attribute 0x" << std::hex << attribute << std::dec << " found in index " << i << std::endl;
        if (attribute == kPowerOnHours) {
            // The log shows only the low 32 bits of the raw value.
            os(LOG_LVL_DEBUG, kSite, __LINE__, true)
                << "  id: " << unsigned(e.id) << ", flags: 0x" << std::hex << e.flags << std::dec
                << ", raw: " << static_cast<uint32_t>(e.raw) << std::endl;
        } else if (attribute == kAvailableSpace || attribute == kWearIndicator) {
            os(LOG_LVL_DEBUG, kSite, __LINE__, true)
                << "  id: " << unsigned(e.id) << ", flags: 0x" << std::hex << e.flags << std::dec
                << ", current: " << unsigned(e.current) << ", worst: " << unsigned(e.worst) << std::endl;
        }
        return static_cast<int>(i);
    }
    return -1;
}

}  // namespace Hal

/*
 * Builds PCI functions in memory and writes them out as the kernel's PCI proc files under a
 * fixture root. PciFixture::add appends a function to a deque and seeds its vendor, device and
 * class. Chained setters then fill its configuration image byte by byte, little-endian. write()
 * renders each function's devices line, writes its configuration file unless noConfig was called,
 * and writes the list last.
 */
#include "PciFixture.h"

#include <cstdio>

namespace HalTest {

PciFunction& PciFunction::set8(unsigned offset, uint8_t v) {
    config.at(offset) = v;
    return *this;
}

PciFunction& PciFunction::set16(unsigned offset, uint16_t v) {
    // Low byte first, as configuration space is little-endian: set16(0x0A, 0x0604) puts 0x04 at
    // 0x0A and 0x06 at 0x0B.
    set8(offset, static_cast<uint8_t>(v));
    return set8(offset + 1, static_cast<uint8_t>(v >> 8));
}

PciFunction& PciFunction::set32(unsigned offset, uint32_t v) {
    set16(offset, static_cast<uint16_t>(v));
    return set16(offset + 2, static_cast<uint16_t>(v >> 16));
}

PciFunction& PciFunction::rev(uint8_t r) {
    return set8(0x08, r);
}

PciFunction& PciFunction::bridgeTo(uint8_t secondary) {
    set16(0x0A, 0x0604);
    set8(0x0E, 0x01);
    set8(0x18, bus);
    return set8(0x19, secondary);
}

PciFunction& PciFunction::caps(std::initializer_list<std::pair<uint8_t, uint8_t>> chain) {
    // Keeps the status register's other bits and sets bit 0x10, which marks that the function has
    // a capability list.
    set16(0x06, static_cast<uint16_t>(config[0x06] | config[0x07] << 8 | 0x10));
    uint8_t* link = &config[0x34];
    // Each entry is linked from the previous next pointer, starting at 0x34: for {{0x40, 0x01},
    // {0x60, 0x10}} the bytes become 0x34=0x40, 0x40=0x01, 0x41=0x60, 0x60=0x10, 0x61=0.
    for (auto const& c : chain) {
        *link = c.first;
        set8(c.first, c.second);
        set8(c.first + 1u, 0);
        link = &config.at(c.first + 1u);
    }
    return *this;
}

PciFunction& PciFunction::pcieLink(uint16_t linkStatus) {
    caps({{0x40, 0x01}, {0x60, 0x10}});
    // Link Status sits 0x12 bytes into the PCI Express capability, so at 0x72.
    return set16(0x60 + 0x12, linkStatus);
}

PciFunction& PciFunction::noConfig() {
    hasConfig = false;
    return *this;
}

PciFunction& PciFunction::extended() {
    config.resize(4096);
    return *this;
}

PciFunction& PciFunction::extCaps(std::initializer_list<ExtCap> chain) {
    extended();
    ExtCap const* prev = nullptr;
    for (ExtCap const& c : chain) {
        if (prev != nullptr) {
            set32(prev->offset,
                  static_cast<uint32_t>(c.offset) << 20 | (prev->version & 0xFu) << 16 | prev->id);
        }
        set32(c.offset, (c.version & 0xFu) << 16 | c.id);
        prev = &c;
    }
    return *this;
}

PciFunction& PciFunction::sriov(uint16_t at, uint16_t numVfs, uint16_t vfOffset, uint16_t vfStride,
                                uint16_t vfDevid) {
    extended();
    set32(at + 0x10u, numVfs);
    set32(at + 0x14u, static_cast<uint32_t>(vfStride) << 16 | vfOffset);
    return set32(at + 0x18u, static_cast<uint32_t>(vfDevid) << 16);
}

std::string PciFunction::devicesLine() const {
    char buf[64];
    // The first field is the bus followed by devfn, which holds the slot in its upper five bits:
    // slot 2 function 1 on bus 0 prints as 0011. Vendor and device are read back from the image,
    // so later set16 calls show here.
    std::snprintf(buf, sizeof buf, "%02x%02x\t%04x%04x\t%x", bus, static_cast<unsigned>(slot << 3 | func),
                  static_cast<unsigned>(config[0] | config[1] << 8),
                  static_cast<unsigned>(config[2] | config[3] << 8), irq);
    std::string line = buf;
    auto wide = [&line](uint64_t v) {
        char b[24];
        std::snprintf(b, sizeof b, "\t%16llx", static_cast<unsigned long long>(v));
        line += b;
    };
    for (uint64_t b : base) {
        wide(b);
    }
    wide(rom);
    for (uint64_t s : size) {
        wide(s);
    }
    wide(0);  // ROM size
    line += '\t';
    line += driver;
    return line;
}

PciFunction& PciFixture::add(uint8_t bus, uint8_t slot, uint8_t func, uint16_t vendor, uint16_t devid,
                             uint16_t devclass) {
    // A deque keeps earlier elements in place when it grows, so references returned by add stay
    // valid.
    m_functions.emplace_back();
    PciFunction& f = m_functions.back();
    f.bus = bus;
    f.slot = slot;
    f.func = func;
    f.set16(0x00, vendor).set16(0x02, devid).set16(0x0A, devclass);
    return f;
}

void PciFixture::write() const {
    std::string list;
    for (PciFunction const& f : m_functions) {
        list += f.devicesLine() + "\n";
        if (f.hasConfig) {
            char rel[32];
            std::snprintf(rel, sizeof rel, "/proc/bus/pci/%02x/%02x.%x", f.bus, f.slot, f.func);
            m_root.write(rel, std::string(f.config.begin(), f.config.end()));
        }
    }
    m_root.write("/proc/bus/pci/devices", list);
}

}  // namespace HalTest

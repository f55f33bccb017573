#ifndef HAL_DEV_BIOS_H
#define HAL_DEV_BIOS_H

#include <cstdint>
#include <string>
#include <vector>

#include "core/ThreadSafe.h"
#include "dev/firmware/BiosErr.h"

namespace Hal {

// The system firmware as the host sees it below 1 MB: strings and revision
// texts of the BIOS area, the AMI project tag, and the LinuxBIOS table in the
// first 64 KB of physical memory. The area stays mapped for the object's life.
class Bios : public ThreadSafe {
public:
    static const uint32_t BIOS_ADDR = 0xF0000;
    // One byte short of 64 KB: the byte at 0xFFFFF takes part in no search.
    static const uint32_t BIOS_SIZE = 0xFFFF;

    // Opens "/dev/mem" and maps the area; throws BiosRdErr or BiosMapErr.
    Bios();
    virtual ~Bios();
    Bios(Bios const&) = delete;
    Bios& operator=(Bios const&) = delete;

    // Sets `offset` to the area position of the first occurrence of `text`.
    // False (offset untouched) when it does not occur or is empty.
    bool findString(const char* text, unsigned int& offset);
    // Whether `tag` starts at physical 0xFF4EC or 0xFF4ED. Throws BiosMapErr.
    bool findAMIProjectTag(const char* tag);
    // The text at `offset` up to its NUL or the area's end; -1 (and `out`
    // untouched) for an offset of 0xFFFF or more.
    int getString(std::string& out, unsigned int offset);
    // Up to `count` bytes from `offset`, clipped to the area; returns how
    // many. A negative count or an offset past the area gives 0 and `out`
    // empty.
    int read(std::vector<unsigned char>& out, unsigned int offset, int count);
    // The area is read-only: writes nothing.
    int write(const std::vector<unsigned char>& data, unsigned int offset);

    // The printable text around the first "OBJ" (else "TYAN") of the area, or
    // "Unavailable". Never throws.
    void getStringBiosRev(std::string& rev);
    // "LinuxBIOS <version> <extra version>" from the LinuxBIOS table, or
    // "Unavailable" when the table is missing, damaged or unreadable.
    void getLinuxBiosRev(std::string& rev);

private:
    int fd;
    const unsigned char* area;
};

}  // namespace Hal

#endif

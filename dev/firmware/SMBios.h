#ifndef HAL_DEV_SMBIOS_H
#define HAL_DEV_SMBIOS_H

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "dev/firmware/SMBiosErr.h"

// The system UUID as SMBIOS stores it (system information, offset 8).
struct hal_uuid_t {
    unsigned char bytes[16];
};

// The 8-bit sum of `length` bytes; 0 for none.
unsigned char calcCksum(unsigned char* data, unsigned int length);

namespace Hal {

// The host's SMBIOS 2.x structures: the constructor finds the entry point in
// the BIOS area, copies the structure table and indexes it by type; after
// that the object works on its copy only.
class SMBios {
public:
    // Throws SMBiosRdErr, SMBiosMapErr or SMBiosDetectErr.
    SMBios();
    ~SMBios();

    typedef std::multimap<int, std::pair<int, int> > Hdrs;

    // Replaces `out` by the first structure of `type` in table order and
    // returns its size; 0 (out untouched) when there is none.
    int read(int type, std::vector<unsigned char>& out);
    // Every structure of `type`, in table order; returns how many.
    int multiRead(int type, std::vector<std::vector<unsigned char> >& outs);
    // Appends the structure of `entry` to `out` and returns the size of
    // `out`; throws SMBiosRdErr when the entry reaches past the table.
    int copyStructure(Hdrs::iterator& entry, std::vector<unsigned char>& out);
    // The string set of a structure; SMBIOS string n is strings[n - 1].
    int stringify(const std::vector<unsigned char>& structure, std::vector<std::string>& strings);

    // Empty when the structure or its string is absent.
    void getBiosDate(std::string& out);
    void getBiosObj(std::string& out);
    void getBiosRev(std::string& out);

    // The 16 bytes in stored order as lower-case hex, 8-4-4-4-12 when `full`,
    // else 8-4-4-12 without bytes 8 and 9. Returns 0.
    static int formatUUID(const hal_uuid_t& uuid, std::string& out, bool full);

    // Rebuilds the index from the table.
    void saveHdrs();

private:
    static const unsigned kEntryPointSize = 31;

    void biosFact(int type, unsigned stringAt, std::string& out);
    unsigned tableAddr() const;

    unsigned char entryPoint[kEntryPointSize];
    std::vector<unsigned char> table;
    Hdrs hdrs;
};

}  // namespace Hal

#endif

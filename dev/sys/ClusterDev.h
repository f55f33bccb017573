#ifndef HAL_DEV_CLUSTERDEV_H
#define HAL_DEV_CLUSTERDEV_H

#include <istream>
#include <map>
#include <string>
#include <vector>

#include "core/BasicErr.h"
#include "core/DevErr.h"
#include "core/ErrFormatter.h"

namespace Hal {

extern char const clusterDev[];
extern char const clusterDevNoSuchKey[];

// A key the chassis file does not hold (or a base MAC of more than six
// fields).
typedef BasicErr<clusterDev, clusterDevNoSuchKey, DevErr, ErrFormatter> ClusterDevNoSuchKeyErr;

// The chassis identity the appliance writes to "/CHASSIS" (key=value
// lines), read once at construction; later changes of the file are not seen.
// A missing file is no error here: every accessor then throws
// ClusterDevNoSuchKeyErr. No lock: the entries only change while the object
// is built.
class ClusterDev {
public:
    ClusterDev();
    ~ClusterDev();
    ClusterDev(ClusterDev const&) = delete;
    ClusterDev& operator=(ClusterDev const&) = delete;

    // Adds the file's entries; a key already held keeps its value.
    void readChassis();
    // The value of `key`; throws ClusterDevNoSuchKeyErr when absent.
    std::string const& getVal(std::string const& key) const;

    std::string const& getChassisId() const;
    std::string const& getSystemSerialId() const;
    // The base MAC address bytes. Fewer than six when the file holds fewer
    // fields: callers check the size.
    std::vector<unsigned char> getBaseMac() const;
    unsigned short macPoolSize() const;
    unsigned short macsaPoolSize() const;
    unsigned short getMySlot() const;
    unsigned short getChassisSize() const;
    // Non-zero when this blade is the chassis primary.
    unsigned short getChassisPrimary() const;

    // The readers behind the above. Lines of `in` become entries (split at
    // the first "=", nothing trimmed, empty keys or values skipped, the first
    // of a key kept).
    static void readEntries(std::istream& in, std::map<std::string, std::string>& entries);
    // A decimal number at the start of `value` (readNum: leading blanks
    // skipped); 0 when there is none or it does not fit 16 bits.
    static unsigned short readNumber(std::string const& value);
    // The ":"-separated hexadecimal fields of `value`, each field's low byte
    // (readMacGroups); throws ClusterDevNoSuchKeyErr for more than six fields.
    static std::vector<unsigned char> readMac(std::string const& value);

private:
    std::map<std::string, std::string> entries;
};

// The process's instance, created on first use and destroyed at exit.
ClusterDev& clusterDevInstance();

}  // namespace Hal

#endif

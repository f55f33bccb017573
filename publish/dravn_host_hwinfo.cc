// What hardware and firmware the box carries: the hardware-version records
// of the platform and loader services, the BIOS revision, and the CPU dies
// and cores. Each kind of fact is published on its own, so that a failure
// in one costs none of the others.
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "core/HalSvcs.h"
#include "dev/pci/CpuDie.h"
#include "dev/sys/HwVerInfo.h"
#include "publish/dravn_hlprs.h"
#include "publish/hal_dravnif.h"
#include "publish/hal_dravnif_internal.h"
#include "svc/loader/LoaderSvc.h"
#include "svc/platform/PlatformSvc.h"

using namespace HalDravn;

namespace {

// Object 679 is sent below only as a modify that carries the BIOS revision.
const dravn_tag_t kObjPlatform = 679;
const dravn_tag_t kTagBiosRev = 4608;
const dravn_tag_t kObjHwVersion = 4915;
const dravn_tag_t kTagVersions = 4918;
const dravn_tag_t kTagVersionEntry = 4912;
const dravn_tag_t kObjCpuDie = 9366;
const dravn_tag_t kObjCpuCore = 9360;

// One version entry; the first failure. An element once opened is closed
// again, so that the record can still be completed.
dravn_error_t addVersion(dravnmsg_t* m, const std::string& key, const std::string& value) {
    // If the element cannot be counted or opened, there is nothing to close, so the failure
    // returns here.
    DRAVN_CHECK(dravnmsg_add_hardware_version_info_versions(m));
    dravn_error_t st = dravnmsg_set_string_item(m, 4913, key.c_str());
    if (st == DRAVN_OK) {
        st = dravnmsg_set_string_item(m, 4914, value.c_str());
    }
    // The close runs even after a failed key or value. The first failure wins: a failed key
    // reports the key's status, not the close's.
    dravn_error_t closed = dravnmsg_close_structure_item(m, kTagVersionEntry);
    return st != DRAVN_OK ? st : closed;
}

// One record's message, sent on the live connection. A version entry that
// cannot be added ends the record's entries, not the record.
dravn_error_t sendHwVersion(const Hal::HwVerInfo::Device& dev, uint16_t slot) {
    // Each device gets a fresh Record, released on every return path, including the early ones.
    Record rec;
    dravnmsg_t* m = rec.get();
    DRAVN_CHECK(dravnmsg_clear(m));
    DRAVN_CHECK(dravnmsg_set_structure_item(m, kOpPublication));
    DRAVN_CHECK(dravnmsg_set_structure_item(m, kObjHwVersion));
    DRAVN_CHECK(dravnmsg_set_string_item(m, 5041, dev.name.c_str()));
    DRAVN_CHECK(dravnmsg_set_ulong_item(m, 5042, dev.kind));
    DRAVN_CHECK(dravnmsg_set_uword_item(m, 5011, slot));
    DRAVN_CHECK(dravnmsg_set_string_item(m, 4917, dev.description.c_str()));
    // Array 4918 holds entries of structure 4912. addVersion's helper counts each entry as it is
    // opened.
    DRAVN_CHECK(dravnmsg_set_array_item(m, kTagVersions, kTagVersionEntry));
    for (const auto& v : dev.attributes) {
        if (addVersion(m, v.first, v.second) != DRAVN_OK) {
            break;
        }
        // The debug line is written only for entries that were fully added.
        DRAVN_LOG(kDebug, "publishing device %s: %s, %s: %s", dev.name.c_str(), dev.description.c_str(),
                  v.first.c_str(), v.second.c_str());
    }
    DRAVN_CHECK(dravnmsg_close_array_item(m, kTagVersions));
    DRAVN_CHECK(dravnmsg_close_structure_item(m, kObjHwVersion));
    DRAVN_CHECK(dravnmsg_close_structure_item(m, kOpPublication));
    // The message goes to sockFd(), not to a caller's descriptor.
    return dravnmsg_send(m, sockFd());
}

// `fd` is not used: the records go out on the live connection.
void dravn_publish_hwver_info(int /*fd*/) {
    // The slot and the records of both services are gathered first. An exception from any of the
    // four calls publishes no record at all.
    std::vector<Hal::HwVerInfo::Device> records;
    uint16_t slot = 0;
    try {
        Hal::PlatformSvc& platform = HalSvcs::platformsvc();
        slot = platform.getChassisSlotId();
        platform.getHwVerInfo(records);
        HalSvcs::loadersvc().getHwVerInfo(records);
    } catch (...) {
        DRAVN_LOG(kWarning, "Unable to publish hardware version info -- error: %s", currentExceptionText());
        return;
    }
    if (records.empty()) {
        DRAVN_LOG(kDebug, "hwv is empty");
        return;
    }
    // Each record on a record of its own, asleep again once it is sent.
    for (const Hal::HwVerInfo::Device& dev : records) {
        // The first failed record stops the walk; the records before it have already been sent.
        dravn_error_t st = sendHwVersion(dev, slot);
        if (st != DRAVN_OK) {
            DRAVN_LOG(kErr, "Error sending hardware_version_info = %x", st);
            return;
        }
    }
}

// A modify of the platform object 679 whose only item is the BIOS revision 4608.
dravn_error_t buildBiosVersion(dravnmsg_t* m, const std::string& rev) {
    DRAVN_CHECK(dravnmsg_clear(m));
    DRAVN_CHECK(dravnmsg_set_structure_item(m, kOpModify));
    DRAVN_CHECK(dravnmsg_set_structure_item(m, kObjPlatform));
    DRAVN_CHECK(dravnmsg_set_string_item(m, kTagBiosRev, rev.c_str()));
    DRAVN_CHECK(dravnmsg_close_structure_item(m, kObjPlatform));
    return dravnmsg_close_structure_item(m, kOpModify);
}

void dravn_publish_bios_ver(int fd) {
    std::string rev;
    try {
        // A failure is only logged here; the empty check below decides whether anything is sent.
        HalSvcs::platformsvc().getBiosRev(rev);
    } catch (...) {
        DRAVN_LOG(kWarning, "Unable to publish bios version -- error: %s", currentExceptionText());
    }
    // An empty revision, whether reported or left so by a failure, sends nothing.
    if (rev.empty()) {
        return;
    }
    Record rec;
    dravnmsg_t* m = rec.get();
    // A build failure returns without a log line; only a send failure is logged.
    if (buildBiosVersion(m, rev) != DRAVN_OK) {
        return;
    }
    dravn_error_t st = dravnmsg_send(m, fd);
    if (st != DRAVN_OK) {
        DRAVN_LOG(kErr, "Error sending platform = %x", st);
    }
}

// Items go in the order die name 9367, slot 9369, CPU count 9368.
dravn_error_t buildCpuDie(dravnmsg_t* m, uint16_t slot, const char* die, uint16_t cpus) {
    DRAVN_CHECK(dravnmsg_clear(m));
    DRAVN_CHECK(dravnmsg_set_structure_item(m, kOpPublication));
    DRAVN_CHECK(dravnmsg_set_structure_item(m, kObjCpuDie));
    DRAVN_CHECK(dravnmsg_set_string_item(m, 9367, die));
    DRAVN_CHECK(dravnmsg_set_uword_item(m, 9369, slot));
    DRAVN_CHECK(dravnmsg_set_uword_item(m, 9368, cpus));
    DRAVN_CHECK(dravnmsg_close_structure_item(m, kObjCpuDie));
    return dravnmsg_close_structure_item(m, kOpPublication);
}

// Failures end in a log line only, so the caller goes on to the die's cores even when the die
// object was not sent.
void dravn_publish_cpu_die(int fd, uint16_t slot, const char* die, uint16_t cpus) {
    Record rec;
    dravnmsg_t* m = rec.get();
    dravn_error_t st = buildCpuDie(m, slot, die, cpus);
    if (st == DRAVN_OK) {
        st = dravnmsg_send(m, fd);
    }
    if (st != DRAVN_OK) {
        DRAVN_LOG(kErr, "Error sending cpu_die_info_create = %x", st);
    }
}

dravn_error_t buildCpuCore(dravnmsg_t* m, uint16_t slot, const char* die, const char* core, uint16_t cpu) {
    DRAVN_CHECK(dravnmsg_clear(m));
    DRAVN_CHECK(dravnmsg_set_structure_item(m, kOpPublication));
    DRAVN_CHECK(dravnmsg_set_structure_item(m, kObjCpuCore));
    DRAVN_CHECK(dravnmsg_set_string_item(m, 9361, core));
    DRAVN_CHECK(dravnmsg_set_string_item(m, 9362, die));
    DRAVN_CHECK(dravnmsg_set_uword_item(m, 9364, slot));
    DRAVN_CHECK(dravnmsg_set_uword_item(m, 9363, cpu));
    DRAVN_CHECK(dravnmsg_close_structure_item(m, kObjCpuCore));
    return dravnmsg_close_structure_item(m, kOpPublication);
}

void dravn_publish_cpu_core(int fd, uint16_t slot, const char* die, const char* core, uint16_t cpu) {
    Record rec;
    dravnmsg_t* m = rec.get();
    dravn_error_t st = buildCpuCore(m, slot, die, core, cpu);
    if (st == DRAVN_OK) {
        st = dravnmsg_send(m, fd);
    }
    if (st != DRAVN_OK) {
        DRAVN_LOG(kErr, "Error sending cpu_core_info_create = %x", st);
    }
}

// The whole walk sits in one try block. An exception from a service call ends it where it is, and
// the dies and cores already sent stay published.
void dravn_publish_cpu_die_and_core_information(int fd) {
    try {
        Hal::PlatformSvc& platform = HalSvcs::platformsvc();
        uint16_t slot = platform.getChassisSlotId();
        std::map<int, Hal::CpuDie> dies;
        platform.getCpuDies(dies);
        for (const auto& d : dies) {
            // The identifier as the signed number the names have always shown.
            std::string die = std::to_string(slot) + "-" + std::to_string(static_cast<int32_t>(d.second.id));
            // The CPU count is narrowed to 16 bits for item 9368.
            dravn_publish_cpu_die(fd, slot, die.c_str(), static_cast<uint16_t>(d.second.cpus.size()));
            for (std::size_t i = 0; i < d.second.cpus.size(); ++i) {
                std::string core = die + "-" + std::to_string(i);
                // The core name uses the index within the die ("1-2-0", "1-2-1"), while item 9363
                // carries the stored value cpus[i].
                dravn_publish_cpu_core(fd, slot, die.c_str(), core.c_str(), d.second.cpus[i]);
            }
        }
    } catch (...) {
        DRAVN_LOG(kErr, "Unable to publish cpu core: %s", currentExceptionText());
    }
}

}  // namespace

// The three publications run in this order. Each one catches and logs its own failures, so a
// failure in one still lets the next run. The first ignores fd and sends on sockFd().
void dravn_publish_host_hwinfo(int fd) {
    dravn_publish_hwver_info(fd);
    dravn_publish_bios_ver(fd);
    dravn_publish_cpu_die_and_core_information(fd);
}

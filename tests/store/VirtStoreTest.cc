// The virtual appliance's store: the SMBIOS system UUID as serial number,
// the marketing name from "/VERSION", no raw store.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FirmwareImage.h"
#include "LogLines.h"
#include "TestFiles.h"
#include "core/SvcErr.h"
#include "svc/store/VirtEdition.h"
#include "svc/store/VirtStoreSvc.h"

namespace {

typedef std::vector<uint8_t> Bytes;
typedef Hal::StoreSvc::_appliance_sysinfo_t SysInfo;
namespace VirtEdition = Hal::VirtEdition;

// A system-information structure whose formatted area is `formattedLength`
// bytes (at most 25), the UUID 00 11 .. FF at offset 8, and its strings.
std::string systemInfo(std::size_t formattedLength) {
    // This is the formatted area after the 4-byte structure header: four bytes, then the 16 UUID
    // bytes 0x00, 0x11 .. 0xFF landing at offset 8, then the byte 6, 21 bytes in all. Resizing to
    // formattedLength - 4 keeps all of it for 25 and drops that last byte for 24.
    std::string formatted{1, 2, 3, 4};
    for (int i = 0; i < 16; ++i) {
        formatted += char(i * 0x11);
    }
    formatted += char(6);
    formatted.resize(formattedLength - 4);
    return HalTest::smbiosStructure(1, 1, formatted, {"Maker", "1.0", "SN", "Box"});
}

// The n raw bytes of the record starting at offset `from`.
std::string bytesAt(const SysInfo& info, std::size_t from, std::size_t n) {
    return std::string(reinterpret_cast<const char*>(&info) + from, n);
}

// Members are built in declaration order, so the fixture root exists before the store service is
// constructed.
class VirtStore : public ::testing::Test {
protected:
    HalTest::FixtureRoot root;
    HalTest::LogLines log;
    Hal::VirtStoreSvc store;
};

TEST_F(VirtStore, TheSerialNumberIsTheUuidsShortFormOrProto) {
    const std::string uuid = "00112233-4455-6677-aabbccddeeff";
    struct Case {
        const char* what;
        std::string table;  // empty: no SMBIOS at all
        uint16_t count;
        std::string serial;  // what offsets 60 on hold, terminator included
        const char* error;   // the error line, nullptr for none
    };
    // The count is the number of structures in the table, end marker included: three for BIOS
    // information, system information and the end.
    const Case cases[] = {
        {"full structure", HalTest::smbiosBiosInfo(0, {"V"}) + systemInfo(25) + HalTest::smbiosEnd(), 3,
         uuid + '\0', nullptr},
        {"24-byte structure", systemInfo(24) + HalTest::smbiosEnd(), 2, "proto",
         "smbios block too short, unable to publish UUID"},
        {"no system information", HalTest::smbiosBiosInfo(0, {"V"}) + HalTest::smbiosEnd(), 2, "proto",
         "smbios block too short, unable to publish UUID"},
        {"no SMBIOS", "", 0, "proto", "smbios parsing failed, unable to publish UUID"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HalTest::PhysMemImage mem(root.file("/dev/mem"));
        if (!c.table.empty()) {
            HalTest::putSmbios(mem, c.table, c.count);
        }
        log.clear();
        SysInfo info;
        std::memset(&info, 'Q', sizeof info);
        // Every row returns 338; only the serial number bytes and the error line differ between
        // rows.
        EXPECT_EQ(338, store.readSysInfo(info));
        // Only the serial number's bytes change; "proto" is not terminated.
        std::string want(sizeof info, 'Q');
        // For the full structure, the 31-character UUID and its terminator fill offsets 60 to 91.
        want.replace(60, c.serial.size(), c.serial);
        EXPECT_EQ(want, bytesAt(info, 0, sizeof info));
        std::vector<std::string> errors = log.with(Hal::LOG_LVL_ERR);
        EXPECT_EQ(c.error == nullptr ? std::vector<std::string>{} : std::vector<std::string>{c.error},
                  errors);
    }
    // The UUID text is 31 characters, so with its terminator it takes 32 bytes of the record.
    EXPECT_EQ(31u, uuid.size());
}

// Opens of "/VERSION" counted by the kernel.
class OpenWatch {
public:
    // The inotify descriptor is non-blocking, so opens() can drain the queue without waiting. The
    // watch reports each IN_OPEN on the path.
    explicit OpenWatch(const std::string& path) : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        EXPECT_GE(inotify_add_watch(m_fd, path.c_str(), IN_OPEN), 0) << std::strerror(errno);
    }
    ~OpenWatch() { ::close(m_fd); }
    // The opens since the last call.
    int opens() {
        int n = 0;
        alignas(inotify_event) char buf[4096];
        ssize_t got;
        // read returns -1 once the queue is empty, which ends the loop. Each event is a fixed
        // header followed by len bytes of name, and the inner loop steps over both.
        while ((got = ::read(m_fd, buf, sizeof buf)) > 0) {
            for (char* p = buf; p < buf + got;
                 p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len) {
                ++n;
            }
        }
        return n;
    }

private:
    int m_fd;
};

TEST_F(VirtStore, TheMarketingNameIsChosenOnceFromTheProductLine) {
    const std::string mgmtLine = std::string("Product: ") + VirtEdition::kMgmtCode + " 5.2";
    struct Case {
        const char* what;
        bool present;
        std::string version;
        std::string name;  // empty: none chosen
    };
    // The first line starting with "Product: " decides. The management code selects the management
    // name, and any other product selects the family name. A missing file also gives the family
    // name, while a file with no such line selects nothing.
    const Case cases[] = {
        {"no file", false, "", VirtEdition::kFamilyName},
        {"management product", true, "Build 77\n" + mgmtLine + "\n", VirtEdition::kMgmtName},
        {"the first product line decides", true, "Product: appliance\n" + mgmtLine + "\n",
         VirtEdition::kFamilyName},
        {"no product line", true, "Build 77\nVersion 5.2\n", ""},
    };
    const std::string fallback = "Y612";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Hal::VirtStoreSvc fresh;
        // Each row starts without the previous row's file.
        std::remove(root.file("/VERSION").c_str());
        if (c.present) {
            root.write("/VERSION", c.version);
        }
        fresh.xlateMarketingName(nullptr);
        // When nothing was chosen, getMarketingName returns the fallback it is given.
        EXPECT_EQ(c.name.empty() ? fallback : c.name, fresh.getMarketingName(fallback));
    }

    // Without a product line nothing is chosen, and the next call reads the
    // file again; once chosen, the name stays and the file is not opened.
    root.write("/VERSION", "Build 77\n");
    // The watch is set after the write, so it counts only the opens made by the service.
    OpenWatch watch(root.file("/VERSION"));
    store.xlateMarketingName(nullptr);
    EXPECT_EQ(1, watch.opens());
    EXPECT_EQ(fallback, store.getMarketingName(fallback));
    root.write("/VERSION", mgmtLine + "\n");
    // Drains the open caused by rewriting the file, so the next count is the service's alone.
    watch.opens();
    char part[] = "400-1234-01";
    store.xlateMarketingName(part);
    EXPECT_EQ(1, watch.opens());
    EXPECT_EQ(VirtEdition::kMgmtName, store.getMarketingName(fallback));
    root.write("/VERSION", "Product: appliance\n");
    watch.opens();
    store.xlateMarketingName(part);
    // A chosen name is kept: the file, which now names another product, is not opened again.
    EXPECT_EQ(0, watch.opens());
    EXPECT_EQ(VirtEdition::kMgmtName, store.getMarketingName(fallback));
}

TEST_F(VirtStore, NamesItselfAndOffersNoRawStore) {
    EXPECT_STREQ("Virt Server Storage", store.getComponentName());
    EXPECT_EQ(nullptr, store.getInitialConfigSvc());
    Bytes v = {1, 2};
    try {
        // Both read and write throw NoSuchSvcErr whose text names the function, and neither
        // touches v.
        store.read(v, 0x3800, 4);
        ADD_FAILURE() << "nothing thrown";
    } catch (const Hal::NoSuchSvcErr& e) {
        EXPECT_STREQ("virtual ssize_t Hal::VirtStoreSvc::read(Hal::ByteStream&, uint32_t, ssize_t)",
                     e.what());
    }
    try {
        store.write(v, 0x3800);
        ADD_FAILURE() << "nothing thrown";
    } catch (const Hal::NoSuchSvcErr& e) {
        EXPECT_STREQ("virtual ssize_t Hal::VirtStoreSvc::write(const Hal::ByteStream&, uint32_t)", e.what());
    }
    EXPECT_EQ((Bytes{1, 2}), v);
}

}  // namespace

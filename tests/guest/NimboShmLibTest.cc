// The segment library stand-in on areas held in exact-length heap buffers:
// the host's calls build them, the guest's calls read and write them, and
// hostile bytes written straight into them must fail without a read past
// the buffer.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <string>

#include "NimboAreaBytes.h"
#include "base/TimeSource.h"
#include "nimbo/nimbo_shm.h"

namespace shmlib {

using HalTest::NimboAreaBytes;

const uint16_t kVer = 0xB701;
const _nimbo_shm_seg_id_t kSeg1 = {1, kVer};

// An area formatted by the host with segment 1 (64 bytes at 0x100).
struct LibArea {
    NimboAreaBytes area{0x400};
    nimbo_shm_handle_t handle = nullptr;
    nimbo_shm_handle_t own = nullptr;

    LibArea() {
        EXPECT_EQ(0, nimbo_shm_host_format(area.data(), area.size()));
        EXPECT_EQ(0, nimbo_shm_host_add_segment(area.data(), area.size(), &kSeg1, 0x100, 64));
        handle = own = nimbo_shm_reader_attach_by_shmem(area.data(), area.size());
    }
    ~LibArea() { EXPECT_EQ(0, nimbo_shm_reader_detach(&own)); }
    int hostWrite(std::string const& data, uint16_t f1, uint16_t f2) {
        return nimbo_shm_host_write(area.data(), area.size(), &kSeg1, data.data(), f1, f2);
    }
    std::string copy(uint32_t cap, int* rc = nullptr) {
        std::string out(cap, '\0');
        uint32_t n = cap;
        int r = nimbo_shm_copy_dataseg(&handle, &kSeg1, &out[0], &n);
        if (rc != nullptr) {
            *rc = r;
        }
        out.resize(r == 0 ? n : 0);
        return out;
    }
};

TEST(NimboShmLib, HostWritesGuestQueriesAndCopies) {
    Hal::Time::ScopedFakeSource clock(std::chrono::seconds(1000000000) + std::chrono::microseconds(5));
    LibArea a;
    // The layout the host leaves: signature, valid, one segment, a fresh
    // segment valid with no data and stamp {0, 0}.
    EXPECT_EQ("-NvNimbv1.0-", a.area.get(0, 12));
    EXPECT_EQ(HalTest::le16(1) + HalTest::le16(1), a.area.get(12, 4));
    EXPECT_EQ(HalTest::le16(1) + HalTest::le16(1) + HalTest::le16(kVer) + HalTest::le16(0) + HalTest::le32(64) +
                  HalTest::le32(0x100),
              a.area.get(32, 16));
    EXPECT_EQ(HalTest::le16(1) + std::string(22, '\0'), a.area.get(0x100, 24));
    _nimbo_time_stamp_t stamp = {9, 9};
    uint32_t size = 99;
    ASSERT_EQ(0, nimbo_shm_query_dataseg(&a.handle, &kSeg1, &stamp, &size));
    EXPECT_EQ(0u, size);
    EXPECT_EQ(0u, stamp.sec);
    EXPECT_EQ(0u, stamp.usec);

    ASSERT_EQ(0, a.hostWrite("slot=3\n", 7, 1));
    ASSERT_EQ(0, nimbo_shm_query_dataseg(&a.handle, &kSeg1, &stamp, &size));
    EXPECT_EQ(7u, size);
    EXPECT_EQ(1000000000u, stamp.sec);
    EXPECT_EQ(5u, stamp.usec);
    EXPECT_EQ(0, nimbo_shm_query_dataseg(&a.handle, &kSeg1, nullptr, &size));
    EXPECT_EQ("slo", a.copy(3));
    EXPECT_EQ("slot=3\n", a.copy(100));

    // Factors 3 and 4 state 12 bytes; factors beyond the entry's size read
    // as the size.
    ASSERT_EQ(0, a.hostWrite("abcdefghijkl", 3, 4));
    EXPECT_EQ("abcdefghijkl", a.copy(100));
    a.area.put(0x100 + 20, HalTest::le16(100));
    EXPECT_EQ(64u, a.copy(1000).size());
}

TEST(NimboShmLib, PlainWriteStoresLengthAndOneStampedAfterTheLast) {
    Hal::Time::ScopedFakeSource clock(std::chrono::seconds(2000));
    LibArea a;
    std::string block(12, 'w');
    ASSERT_EQ(0, nimbo_shm_write_dataseg(&a.handle, &kSeg1, block.data(), 12));
    EXPECT_EQ(HalTest::le16(1), a.area.get(0x100, 2));
    EXPECT_EQ(HalTest::le16(12), a.area.get(0x100 + 20, 2));
    EXPECT_EQ(HalTest::le16(1), a.area.get(0x100 + 6, 2));
    EXPECT_EQ(HalTest::le64(2000) + HalTest::le32(0), a.area.get(0x100 + 8, 12));
    // The clock has not moved: the next write is one microsecond later.
    ASSERT_EQ(0, nimbo_shm_write_dataseg(&a.handle, &kSeg1, block.data(), 12));
    EXPECT_EQ(HalTest::le64(2000) + HalTest::le32(1), a.area.get(0x100 + 8, 12));
    // A stamp ahead of the clock, at the end of its second: the write goes
    // above it, into the next second.
    a.area.put(0x100 + 8, HalTest::le64(5000) + HalTest::le32(999999));
    ASSERT_EQ(0, nimbo_shm_write_dataseg(&a.handle, &kSeg1, block.data(), 12));
    EXPECT_EQ(HalTest::le64(5001) + HalTest::le32(0), a.area.get(0x100 + 8, 12));
    EXPECT_EQ(0, nimbo_shm_write_dataseg(&a.handle, &kSeg1, nullptr, 0));
    EXPECT_EQ(std::string(), a.copy(10));
}

TEST(NimboShmLib, EachFailureHasItsOwnStatus) {
    Hal::Time::ScopedFakeSource clock;
    struct Case {
        char const* name;
        std::function<void(LibArea&)> spoil;
        int status;
    };
    const Case cases[] = {
        {"null handle", [](LibArea& a) { a.handle = nullptr; }, -EBADF},
        {"foreign handle", [](LibArea& a) { a.handle = reinterpret_cast<nimbo_shm_handle_t>(&a); }, -EBADF},
        {"detached handle",
         [](LibArea& a) {
             nimbo_shm_handle_t other = nimbo_shm_reader_attach_by_shmem(a.area.data() + 1, a.area.size() - 1);
             a.handle = other;
             EXPECT_EQ(0, nimbo_shm_reader_detach(&other));
             EXPECT_EQ(nullptr, other);
             EXPECT_EQ(-EBADF, nimbo_shm_reader_detach(&other));
             EXPECT_EQ(-EBADF, nimbo_shm_reader_detach(&a.handle));
         },
         -EBADF},
        {"signature", [](LibArea& a) { a.area.put(0, "-NvNimbv2.0-"); }, -ENODEV},
        {"area invalid", [](LibArea& a) { a.area.put(12, HalTest::le16(0)); }, -ENODEV},
        {"shorter than the table",
         [](LibArea& a) { a.handle = nimbo_shm_reader_attach_by_shmem(a.area.data(), 255); }, -ENODEV},
        {"other version", [](LibArea& a) { a.area.put(32 + 4, HalTest::le16(0xB702)); }, -ENOENT},
        {"entry not in use", [](LibArea& a) { a.area.put(32, HalTest::le16(0)); }, -ENOENT},
        {"count 0", [](LibArea& a) { a.area.put(14, HalTest::le16(0)); }, -ENOENT},
        {"data past the area", [](LibArea& a) { a.area.put(32 + 8, HalTest::le32(0x400 - 0x100 - 24 + 1)); },
         -EFAULT},
        {"offset inside the table", [](LibArea& a) { a.area.put(32 + 12, HalTest::le32(0xF0)); }, -EFAULT},
        {"offset and size that wrap 32 bits",
         [](LibArea& a) { a.area.put(32 + 8, HalTest::le32(0x100) + HalTest::le32(0xFFFFFF00u)); }, -EFAULT},
        {"mid-write", [](LibArea& a) { a.area.put(0x100, HalTest::le16(0)); }, -EAGAIN},
    };
    for (Case const& c : cases) {
        LibArea a;
        ASSERT_EQ(0, a.hostWrite("data", 4, 1));
        c.spoil(a);
        uint32_t size = 0;
        EXPECT_EQ(c.status, nimbo_shm_query_dataseg(&a.handle, &kSeg1, nullptr, &size)) << c.name;
        int rc = 0;
        a.copy(4, &rc);
        EXPECT_EQ(c.status, rc) << c.name;
        // A segment mid-write is the host's to finish; a guest write is
        // refused only for the other faults.
        if (c.status != -EAGAIN) {
            EXPECT_EQ(c.status, nimbo_shm_write_dataseg(&a.handle, &kSeg1, "x", 1)) << c.name;
        }
    }
}

TEST(NimboShmLib, ReadsRetryOnTheClockAndGiveUp) {
    Hal::Time::ScopedFakeSource clock;
    LibArea a;
    a.area.put(0x100, HalTest::le16(0));
    uint32_t size = 0;
    EXPECT_EQ(-EAGAIN, nimbo_shm_query_dataseg(&a.handle, &kSeg1, nullptr, &size));
    // Bounded, and paced by the project's clock: no real time passed.
    EXPECT_GT(clock.fake().slept().count(), 0);
    EXPECT_LT(clock.fake().slept(), std::chrono::seconds(1));
}

TEST(NimboShmLib, BadArgumentsAndSizes) {
    Hal::Time::ScopedFakeSource clock;
    LibArea a;
    uint32_t n = 4;
    EXPECT_EQ(-EINVAL, nimbo_shm_query_dataseg(&a.handle, nullptr, nullptr, &n));
    EXPECT_EQ(-EINVAL, nimbo_shm_query_dataseg(&a.handle, &kSeg1, nullptr, nullptr));
    EXPECT_EQ(-EINVAL, nimbo_shm_copy_dataseg(&a.handle, &kSeg1, nullptr, &n));
    n = 0;
    EXPECT_EQ(0, nimbo_shm_copy_dataseg(&a.handle, &kSeg1, nullptr, &n));
    EXPECT_EQ(-EINVAL, nimbo_shm_write_dataseg(&a.handle, &kSeg1, nullptr, 3));
    std::string big(70000, 'b');
    EXPECT_EQ(-ENOSPC, nimbo_shm_write_dataseg(&a.handle, &kSeg1, big.data(), 65));
    EXPECT_EQ(-ENOSPC, a.hostWrite(big, 13, 5));
    EXPECT_EQ(-ENOSPC, nimbo_shm_write_dataseg(&a.handle, &kSeg1, big.data(), 70000));
    EXPECT_EQ(nullptr, nimbo_shm_reader_attach_by_shmem(nullptr, 100));
    // The same area again: the same reader, with the new length.
    EXPECT_EQ(a.handle, nimbo_shm_reader_attach_by_shmem(a.area.data(), a.area.size()));

    // A segment too large for a 16-bit factor takes no plain write of that
    // length.
    NimboAreaBytes large(0x20000);
    ASSERT_EQ(0, nimbo_shm_host_format(large.data(), large.size()));
    ASSERT_EQ(0, nimbo_shm_host_add_segment(large.data(), large.size(), &kSeg1, 0x100, 0x18000));
    nimbo_shm_handle_t h = nimbo_shm_reader_attach_by_shmem(large.data(), large.size());
    EXPECT_EQ(-EFBIG, nimbo_shm_write_dataseg(&h, &kSeg1, big.data(), 70000));
    EXPECT_EQ(0, nimbo_shm_reader_detach(&h));

    // The host's own calls.
    NimboAreaBytes small(255);
    EXPECT_EQ(-ENOSPC, nimbo_shm_host_format(small.data(), small.size()));
    EXPECT_EQ(-ENODEV, nimbo_shm_host_add_segment(small.data(), small.size(), &kSeg1, 0x100, 1));
    EXPECT_EQ(-EEXIST, nimbo_shm_host_add_segment(a.area.data(), a.area.size(), &kSeg1, 0x200, 8));
    _nimbo_shm_seg_id_t other = {2, kVer};
    EXPECT_EQ(-EFAULT, nimbo_shm_host_add_segment(a.area.data(), a.area.size(), &other, 0x3F0, 8));
    for (uint16_t id = 2; id <= 14; ++id) {
        _nimbo_shm_seg_id_t s = {id, kVer};
        ASSERT_EQ(0, nimbo_shm_host_add_segment(a.area.data(), a.area.size(), &s, 0x200, 8)) << id;
    }
    other.id = 15;
    EXPECT_EQ(-ENOSPC, nimbo_shm_host_add_segment(a.area.data(), a.area.size(), &other, 0x200, 8));
}

TEST(NimboShmLib, TableWalkFollowsTheCountAndTakesTheFirstMatch) {
    // Count 2 with entries in use at positions 1 and 5: the one at 9 is
    // beyond the count. Two entries of segment 3: the first in table order.
    NimboAreaBytes area(0x800);
    area.header(1, 2)
        .entry(1, 1, 2, kVer, 8, 0x100)
        .entry(3, 0, 3, kVer, 8, 0x200)
        .entry(5, 1, 3, kVer, 8, 0x300)
        .entry(7, 1, 3, kVer, 8, 0x400)
        .entry(9, 1, 4, kVer, 8, 0x500)
        .segment(0x200, 1, 5, 1, 1, 0, "wrong")
        .segment(0x300, 1, 5, 1, 1, 0, "first")
        .segment(0x400, 1, 6, 1, 1, 0, "second")
        .segment(0x500, 1, 1, 1, 1, 0, "x");
    nimbo_shm_handle_t h = nimbo_shm_reader_attach_by_shmem(area.data(), area.size());
    _nimbo_shm_seg_id_t s3 = {3, kVer}, s4 = {4, kVer};
    char buf[16];
    uint32_t n = sizeof buf;
    ASSERT_EQ(0, nimbo_shm_copy_dataseg(&h, &s3, buf, &n));
    EXPECT_EQ("first", std::string(buf, n));
    EXPECT_EQ(-ENOENT, nimbo_shm_query_dataseg(&h, &s4, nullptr, &n));
    nimbo_shm_reader_detach(&h);
}

}  // namespace shmlib

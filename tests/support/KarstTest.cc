/*
 * Tests of the karst support library. The first group checks how BasicBuffer_ places a data area
 * between header room and trailer room inside a fixed capacity, refuses moves past either end,
 * copies itself, and prints bytes as grouped hex. The second checks how SmartPointer_ counts
 * references on BasicObject_ objects, casts between related types, and works as a key in standard
 * containers. Each test builds its own objects, so no test depends on another's state.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "karst/BasicBuffer_.h"
#include "karst/SmartPointer_.h"
#include "karst/Utf8String_.h"

using namespace libkarst;

namespace {

// One step of the buffer walk: which end to extend and by how much (a negative amount gives bytes
// back), then the result, offset and length expected afterwards.
struct BufCase {
    char const* what;
    bool header;  // extendDataIntoHeader when true, else extendDataIntoTrailer
    int n;
    bool ok;
    unsigned int offset;
    unsigned int length;
};

// Each step acts on the state the previous one left: capacity 1024 with the
// data area empty at the very end.
TEST(BasicBuffer, HeaderAndTrailerStepsFromTheEnd) {
    SP_BasicBuffer_ b(new BasicBuffer_(1024));
    ASSERT_EQ(1024u, b->getCapacity());
    ASSERT_TRUE(b->setDataArea(1024, 0));
    EXPECT_EQ(1024u, b->getHeaderRoom());
    EXPECT_EQ(0u, b->getTrailerRoom());

    // Worked steps: from offset 1024 and length 0, growing 6 into the header gives 1018/6, and
    // giving back 4 gives 1022/2. Giving back 3, more than the 2 held, fails and changes nothing.
    // While offset plus length equals the capacity of 1024, there is no trailer room.
    BufCase const steps[] = {
        {"grow over 6 header bytes", true, 6, true, 1018, 6},
        {"give up 4 at the front", true, -4, true, 1022, 2},
        {"give up more than held", true, -3, false, 1022, 2},
        {"trailer is full", false, 1, false, 1022, 2},
        {"shrink the end", false, -2, true, 1022, 0},
        {"grow over all header room", true, 1022, true, 0, 1022},
        {"no header room left", true, 1, false, 0, 1022},
        {"grow into trailer", false, 2, true, 0, 1024},
        {"trailer past capacity", false, 1, false, 0, 1024},
    };
    for (BufCase const& s : steps) {
        SCOPED_TRACE(s.what);
        bool ok = s.header ? b->extendDataIntoHeader(s.n) : b->extendDataIntoTrailer(s.n);
        EXPECT_EQ(s.ok, ok);
        EXPECT_EQ(s.offset, b->getDataOffset());
        EXPECT_EQ(s.length, b->getDataLength());
    }
}

TEST(BasicBuffer, SetDataAreaRefusesOverrun) {
    BasicBuffer_ b(16);
    // 4 + 12 is exactly the capacity of 16, while 5 + 12 = 17 and an offset of 17 both overrun it.
    EXPECT_TRUE(b.setDataArea(4, 12));
    EXPECT_FALSE(b.setDataArea(5, 12));
    EXPECT_FALSE(b.setDataArea(17, 0));
    EXPECT_FALSE(b.setDataArea(1, 0xffffffffu));  // no wrap-around
    // The refused calls leave the area set by the first call.
    EXPECT_EQ(4u, b.getDataOffset());
    EXPECT_EQ(12u, b.getDataLength());
}

TEST(BasicBuffer, CopyIsIndependent) {
    SP_BasicBuffer_ a(new BasicBuffer_(8));
    ASSERT_TRUE(a->setDataArea(2, 3));
    std::memcpy(a->getData(), "abc", 3);
    // The copy has its own capacity, offset and bytes: writing to a's data and growing a
    // afterwards change neither c's first byte nor its length.
    SP_BasicBuffer_ c = a->copy();
    ASSERT_TRUE(c);
    EXPECT_EQ(8u, c->getCapacity());
    EXPECT_EQ(2u, c->getDataOffset());
    EXPECT_EQ(0, std::memcmp(c->getData(), "abc", 3));
    a->getData()[0] = 'X';
    ASSERT_TRUE(a->extendDataIntoTrailer(1));
    EXPECT_EQ('a', c->getData()[0]);
    EXPECT_EQ(3u, c->getDataLength());
}

TEST(BasicBuffer, FailedAllocationIsReportedNotThrown) {
    // With a capacity of 0, any extension fails, yet the empty area at offset 0 is accepted.
    BasicBuffer_ b(0);
    EXPECT_EQ(0u, b.getCapacity());
    EXPECT_FALSE(b.extendDataIntoTrailer(1));
    EXPECT_TRUE(b.setDataArea(0, 0));
}

TEST(BasicBuffer, DumpsGroupedHex) {
    unsigned char const bytes[] = {0x00, 0x01, 0xab, 0xff, 0x10};
    std::ostringstream a;
    // As the expected text shows: one byte per group, four groups per line, each line starting
    // with the prefix, and no newline after the last line.
    EXPECT_TRUE(printBytestream(a, bytes, 5, 1, 4, "+++\t", nullptr));
    EXPECT_EQ("+++\t00 01 ab ff\n+++\t10", a.str());

    BasicBuffer_ b(8);
    ASSERT_TRUE(b.setDataArea(0, 5));
    std::memcpy(b.getData(), bytes, 5);
    std::ostringstream c;
    // Groups of two bytes print as four hex digits. Asking for 6 bytes of a 5-byte data area
    // fails, and so does a group size of 0.
    EXPECT_TRUE(b.print(c, 5, 2, 16));
    EXPECT_EQ("0001 abff 10", c.str());
    EXPECT_FALSE(b.print(c, 6, 2, 16));
    EXPECT_FALSE(printBytestream(c, bytes, 5, 0, 16, nullptr, nullptr));
}

// Counts its own destructions through an outside counter, so tests can see exactly when
// SmartPointer_ deletes it.
struct Counted : BasicObject_ {
    explicit Counted(int* d) : deaths(d) {}
    ~Counted() override { ++*deaths; }
    int* deaths;
};
struct Derived : Counted {
    using Counted::Counted;
};

TEST(SmartPointer, ReleasesObjectExactlyOnce) {
    int deaths = 0;
    {
        Counted* raw = new Counted(&deaths);
        // A raw object starts with no references; a, b and c then add one each.
        EXPECT_EQ(0, raw->getRefCount());
        SmartPointer_<Counted> a(raw);
        SmartPointer_<Counted> b = a;
        SmartPointer_<Counted> c;
        c = b;
        EXPECT_EQ(3, raw->getRefCount());
        b.reset();
        // Moving a into c leaves a single owner, so the object survives until the scope ends and
        // is deleted just once.
        c = SmartPointer_<Counted>(std::move(a));
        EXPECT_EQ(0, deaths);
    }
    EXPECT_EQ(1, deaths);
}

TEST(SmartPointer, CastsShareTheObject) {
    int deaths = 0;
    {
        SmartPointer_<Derived> d(new Derived(&deaths));
        SmartPointer_<Counted> base = d;
        SmartPointer_<Derived> back = base.dynamicCast<Derived>();
        EXPECT_EQ(d.get(), back.get());
        SmartPointer_<Counted> plain(new Counted(&deaths));
        // A cast to a type the object does not have gives a null pointer. Both objects are
        // deleted, so deaths reaches 2.
        EXPECT_FALSE(plain.dynamicCast<Derived>());
    }
    EXPECT_EQ(2, deaths);
}

TEST(SmartPointer, HoldsPlainTypesAndOrdersInContainers) {
    std::map<SmartPointer_<std::string>, int> m;
    SmartPointer_<std::string> a(new std::string("one"));
    SmartPointer_<std::string> b(new std::string("two"));
    m[a] = 1;
    m[b] = 2;
    SmartPointer_<std::string> a2 = a;
    // A copy of a is the same key as a, so the map still holds two entries.
    EXPECT_EQ(1, m[a2]);
    EXPECT_EQ(2u, m.size());
    EXPECT_EQ("one", *a2);

    std::set<SP_Utf8String_> s;
    s.insert(SP_Utf8String_(new Utf8String_("x")));
    EXPECT_EQ(1u, s.size());
    SP_Utf8String_ empty;
    EXPECT_TRUE(empty.isNull());
    EXPECT_TRUE(empty == nullptr);
}

}  // namespace

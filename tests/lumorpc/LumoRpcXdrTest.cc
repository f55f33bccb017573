// The program's records on the wire: fixed byte images, and every record type
// through an encode, decode, encode round trip.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dev/sock/lumorpc.h"

namespace {

// Raw XDR images as byte vectors, compared whole with ==.
typedef std::vector<uint8_t> Bytes;

// Encodes into a 512-byte stack buffer, so a record larger than that fails. out receives the bytes
// written so far even when the filter fails, and the filter's result is returned.
template <class T>
bool encode(bool_t (*xdr)(XDR*, T*), T& value, Bytes& out) {
    uint8_t buf[512];
    XDR x;
    xdrmem_create(&x, reinterpret_cast<char*>(buf), sizeof buf, XDR_ENCODE);
    bool ok = xdr(&x, &value);
    out.assign(buf, buf + xdr_getpos(&x));
    xdr_destroy(&x);
    return ok;
}

// Decodes `in` into `value` (zeroed first); how many bytes were used, or -1.
template <class T>
int decode(bool_t (*xdr)(XDR*, T*), const Bytes& in, T& value) {
    // Zeroing leaves every pointer field null. XDR decoding then allocates strings itself, and a
    // later xdr_free releases only what decoding allocated, even after a partial failure.
    std::memset(&value, 0, sizeof value);
    XDR x;
    // xdrmem_create takes a non-const pointer. In decode mode the stream only reads from it.
    xdrmem_create(&x, reinterpret_cast<char*>(const_cast<uint8_t*>(in.data())), in.size(), XDR_DECODE);
    bool ok = xdr(&x, &value);
    // The count can be smaller than in.size() when a record stops early. roundTrip uses that to
    // catch decoders that read too little.
    int used = ok ? static_cast<int>(xdr_getpos(&x)) : -1;
    xdr_destroy(&x);
    return used;
}

template <class T>
void release(bool_t (*xdr)(XDR*, T*), T& value) {
    // xdr_free runs the same filter in free mode and releases the memory that decoding allocated
    // inside value.
    xdr_free(reinterpret_cast<xdrproc_t>(xdr), reinterpret_cast<char*>(&value));
}

// Encodes `value`, decodes the bytes, encodes the copy again: both images
// must agree and the decoder must take exactly the bytes written.
template <class T>
std::string roundTrip(bool_t (*xdr)(XDR*, T*), T value) {
    // value is a copy, but its pointer fields still point at the caller's data such as kName,
    // which encoding only reads.
    Bytes first, second;
    if (!encode(xdr, value, first)) {
        return "encode failed";
    }
    T copy;
    int used = decode(xdr, first, copy);
    // A decode failure shows up here as used == -1.
    if (used != static_cast<int>(first.size())) {
        return "decode used " + std::to_string(used) + " of " + std::to_string(first.size());
    }
    bool ok = encode(xdr, copy, second);
    // The decoded copy owns its allocated strings, so it is released once the second image is
    // made.
    release(xdr, copy);
    if (!ok || first != second) {
        return "re-encoded image differs";
    }
    return "";
}

// A writable array because the generated types hold plain char pointers, and every record built
// here points at it.
char kName[] = "mgmt0";

// Fills the eleven 64-bit counters with values from an ascending run that starts at a word whose
// bytes all differ, so a misplaced or truncated field changes the image.
mgmt_if_counter_stat_struct counters() {
    mgmt_if_counter_stat_struct c;
    // The pointer array fixes the fill order. The values rise along it, with pkts_in smallest and
    // collisions largest.
    uint64_t* words[] = {&c.pkts_in,   &c.bytes_in,   &c.pkts_out, &c.bytes_out, &c.mcast_in,  &c.mcast_out,
                         &c.errors_in, &c.errors_out, &c.drops_in, &c.drops_out, &c.collisions};
    uint64_t v = 0x0102030405060708ull;
    for (uint64_t* w : words) {
        *w = v++;
    }
    c.ifname = kName;
    return c;
}

}  // namespace

TEST(LumoRpcXdr, FixedImages) {
    Bytes b;
    mgmt_media2_args port = 2;
    ASSERT_TRUE(encode(xdr_mgmt_media2_args, port, b));
    // A port argument is a single big-endian 4-byte word.
    EXPECT_EQ(b, (Bytes{0, 0, 0, 2}));

    mgmt_if_counter2_stat_struct c2;
    std::memset(&c2, 0, sizeof c2);
    c2.pkts_in = 1;
    ASSERT_TRUE(encode(xdr_mgmt_if_counter2_stat_struct, c2, b));
    // Eleven 8-byte counters plus a 4-byte port give 92 bytes. The first 8 bytes hold pkts_in = 1,
    // so pkts_in leads the record and the counters are big-endian.
    ASSERT_EQ(b.size(), 11u * 8 + 4);
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 8), (Bytes{0, 0, 0, 0, 0, 0, 0, 1}));

    mgmt_if_media2_status_struct m = {TRUE, MGMT_SPEED_1000, MGMT_DUPLEX_FULL, TRUE, 4};
    ASSERT_TRUE(encode(xdr_mgmt_if_media2_status_struct, m, b));
    // Five words in field order: autoneg 1, MGMT_SPEED_1000 as 3, MGMT_DUPLEX_FULL as 2, link 1,
    // port 4.
    EXPECT_EQ(b, (Bytes{0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 4}));

    char name[] = "mgmt0";
    mgmt_media_args arg = name;
    ASSERT_TRUE(encode(xdr_mgmt_media_args, arg, b));
    // A string is a length word (5) followed by the bytes, zero-padded to a 4-byte boundary: 4 + 5
    // + 3 = 12 bytes.
    EXPECT_EQ(b, (Bytes{0, 0, 0, 5, 'm', 'g', 'm', 't', '0', 0, 0, 0}));
}

TEST(LumoRpcXdr, InterfaceNamesAreAtMostSixteenCharacters) {
    std::string sixteen(16, 'm'), seventeen(17, 'm');
    Bytes b;
    mgmt_stats_args arg = &sixteen[0];
    EXPECT_TRUE(encode(xdr_mgmt_stats_args, arg, b));
    // 4 + 16 = 20 bytes, with no padding because 16 is already a multiple of 4.
    EXPECT_EQ(b.size(), 20u);
    arg = &seventeen[0];
    EXPECT_FALSE(encode(xdr_mgmt_stats_args, arg, b));

    // A peer's answer naming a longer interface is refused, not cut.
    Bytes longName = {0, 0, 0, 17};
    // Twenty bytes are present, so the decode fails on the length of 17 alone and not on running
    // out of input.
    longName.insert(longName.end(), 20, 'x');
    mgmt_if_setmedia_reply_struct r;
    // decode zeroed r first, so releasing it after the failure frees at most what the filter
    // allocated.
    EXPECT_EQ(decode(xdr_mgmt_if_setmedia_reply_struct, longName, r), -1);
    release(xdr_mgmt_if_setmedia_reply_struct, r);
}

TEST(LumoRpcXdr, NonZeroStatusCarriesNoBody) {
    Bytes five = {0, 0, 0, 5};
    getstats2_rslt r;
    // A non-zero status ends the record after its 4 bytes. The body keeps the zeros that decode
    // wrote.
    EXPECT_EQ(decode(xdr_getstats2_rslt, five, r), 4);
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(r.getstats2_rslt_u.stats.pkts_in, 0u);
    EXPECT_EQ(r.getstats2_rslt_u.stats.collisions, 0u);

    // Status 0 without its body is a short answer.
    Bytes zero = {0, 0, 0, 0};
    getmedia_rslt m;
    // Status 0 requires the body, so 4 bytes alone are a failed decode.
    EXPECT_EQ(decode(xdr_getmedia_rslt, zero, m), -1);
    release(xdr_getmedia_rslt, m);
}

TEST(LumoRpcXdr, VersionWordsDecodeInOrder) {
    // Words 9, 8, 1 and 2 land in major, minor, first and last in that order, and encoding gives
    // back the same 16 bytes.
    Bytes b = {0, 0, 0, 9, 0, 0, 0, 8, 0, 0, 0, 1, 0, 0, 0, 2};
    getversion_rslt v;
    ASSERT_EQ(decode(xdr_getversion_rslt, b, v), 16);
    EXPECT_EQ(v.major, 9);
    EXPECT_EQ(v.minor, 8);
    EXPECT_EQ(v.first, 1);
    EXPECT_EQ(v.last, 2);
    Bytes again;
    ASSERT_TRUE(encode(xdr_getversion_rslt, v, again));
    EXPECT_EQ(again, b);
    // Too short for the block and for the words one by one alike.
    EXPECT_EQ(decode(xdr_getversion_rslt, Bytes(b.begin(), b.begin() + 12), v), -1);
}

TEST(LumoRpcXdr, EveryRecordTypeRoundTrips) {
    mgmt_if_media_status_struct media = {TRUE, MGMT_SPEED_100, MGMT_DUPLEX_HALF, FALSE, kName};
    mgmt_if_media2_status_struct media2 = {FALSE, MGMT_SPEED_10, MGMT_DUPLEX_FULL, TRUE, 8};
    mgmt_if_counter_stat_struct c = counters();
    mgmt_if_counter2_stat_struct c2;
    // Copies the eleven leading counters, relying on both counter structs laying out those fields
    // alike before the port.
    std::memcpy(&c2, &c, offsetof(mgmt_if_counter2_stat_struct, port));
    c2.port = 4;

    getstats_rslt gs;
    gs.status = 0;
    gs.getstats_rslt_u.stats = c;
    getstats2_rslt gs2;
    gs2.status = 0;
    gs2.getstats2_rslt_u.stats = c2;
    getmedia_rslt gm;
    gm.status = 0;
    gm.getmedia_rslt_u.media = media;
    getmedia2_rslt gm2;
    gm2.status = 0;
    gm2.getmedia2_rslt_u.media = media2;
    setmedia_rslt sm;
    sm.status = 0;
    sm.setmedia_rslt_u.reply.ifname = kName;
    setmedia2_rslt sm2;
    sm2.status = 0;
    sm2.setmedia2_rslt_u.reply.port = 8;
    setmedia2_rslt smErr;
    // Zeroed so the union body is well defined. With status -3 only the status word is encoded.
    std::memset(&smErr, 0, sizeof smErr);
    smErr.status = -3;

    // Each case pairs the type's name, printed on failure, with a run that returns "" on success.
    // Captures by reference point at locals that outlive the loop.
    struct Case {
        const char* type;
        std::function<std::string()> run;
    } cases[] = {
        {"handle_type", [] { return roundTrip(xdr_handle_type, handle_type(-7)); }},
        {"if_name_type", [] { return roundTrip(xdr_if_name_type, if_name_type(kName)); }},
        {"mgmt_speed", [] { return roundTrip(xdr_mgmt_speed, MGMT_SPEED_1000); }},
        {"mgmt_duplex", [] { return roundTrip(xdr_mgmt_duplex, MGMT_DUPLEX_HALF); }},
        {"mgmt_if_pause", [] { return roundTrip(xdr_mgmt_if_pause, MGMT_PAUSE_BOTH); }},
        {"mgmt_media_args", [] { return roundTrip(xdr_mgmt_media_args, mgmt_media_args(kName)); }},
        {"mgmt_stats_args", [] { return roundTrip(xdr_mgmt_stats_args, mgmt_stats_args(kName)); }},
        {"mgmt_media2_args", [] { return roundTrip(xdr_mgmt_media2_args, mgmt_media2_args(65535)); }},
        {"mgmt_stats2_args", [] { return roundTrip(xdr_mgmt_stats2_args, mgmt_stats2_args(4)); }},
        {"mgmt_if_media_status_struct", [&] { return roundTrip(xdr_mgmt_if_media_status_struct, media); }},
        {"mgmt_if_media2_status_struct", [&] { return roundTrip(xdr_mgmt_if_media2_status_struct, media2); }},
        {"mgmt_if_setmedia_reply_struct", [&] { return roundTrip(xdr_mgmt_if_setmedia_reply_struct, sm.setmedia_rslt_u.reply); }},
        {"mgmt_if_setmedia2_reply_struct", [&] { return roundTrip(xdr_mgmt_if_setmedia2_reply_struct, sm2.setmedia2_rslt_u.reply); }},
        {"mgmt_if_counter_stat_struct", [&] { return roundTrip(xdr_mgmt_if_counter_stat_struct, c); }},
        {"mgmt_if_counter2_stat_struct", [&] { return roundTrip(xdr_mgmt_if_counter2_stat_struct, c2); }},
        {"getversion_rslt", [] { return roundTrip(xdr_getversion_rslt, getversion_rslt{1, 0, 1, 2}); }},
        {"getstats_rslt", [&] { return roundTrip(xdr_getstats_rslt, gs); }},
        {"getstats2_rslt", [&] { return roundTrip(xdr_getstats2_rslt, gs2); }},
        {"getmedia_rslt", [&] { return roundTrip(xdr_getmedia_rslt, gm); }},
        {"getmedia2_rslt", [&] { return roundTrip(xdr_getmedia2_rslt, gm2); }},
        {"setmedia_rslt", [&] { return roundTrip(xdr_setmedia_rslt, sm); }},
        {"setmedia2_rslt", [&] { return roundTrip(xdr_setmedia2_rslt, sm2); }},
        {"setmedia2_rslt (error)", [&] { return roundTrip(xdr_setmedia2_rslt, smErr); }},
    };
    for (const Case& k : cases) {
        // The streamed type name tells which case failed.
        EXPECT_EQ(k.run(), "") << k.type;
    }
}

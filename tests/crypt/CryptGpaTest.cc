/*
 * Pins down CryptGpa's clock schedules. Each high-level call runs on one engine, the same bytes
 * are fed through Clock_Gpa on a reference, and sameState then compares the two. Register-level
 * cases instead set cells of regR, regS and regT by hand and check what Compute_State or one clock
 * leaves behind. zeroEngine and sessionEngine give the two starting points: all-zero inputs, and
 * non-zero inputs after an authentication.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dev/crypt/CryptGpa.h"

namespace {

typedef std::vector<unsigned char> Bytes;

// Registers, output and last input alike (the inputs and the flag aside).
::testing::AssertionResult sameState(const CryptGpa& a, const CryptGpa& b) {
    // Compares the whole raw arrays, so a difference in any cell fails, not only in the cells the
    // tests inspect.
    if (std::memcmp(a.regR, b.regR, sizeof a.regR) != 0 || std::memcmp(a.regS, b.regS, sizeof a.regS) != 0 ||
        std::memcmp(a.regT, b.regT, sizeof a.regT) != 0 || a.out != b.out || a.lastIn != b.lastIn) {
        return ::testing::AssertionFailure() << "engine states differ";
    }
    return ::testing::AssertionSuccess();
}

// Gap clocks: n clocks with input 0, the filler the schedules below use between bytes.
void zeros(CryptGpa& g, int n) {
    for (int i = 0; i < n; ++i) {
        g.Clock_Gpa(0);
    }
}

CryptGpa zeroEngine() {
    unsigned char z[8] = {};
    CryptGpa g;
    g.SetInit(z, z, z);
    // Set after SetInit so that every comparison starts from a known last input.
    g.lastIn = 0;
    return g;
}

// An engine in a session: initialised from non-zero inputs and authenticated.
CryptGpa sessionEngine() {
    unsigned char c[8] = {0xFF, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
    unsigned char s[8] = {0x8A, 0x9B, 0xAC, 0xBD, 0xCE, 0xDF, 0xE0, 0xF1};
    unsigned char r[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    CryptGpa g;
    g.SetInit(c, s, r);
    unsigned char a[8], b[8], k[8];
    // The outputs are discarded; only the state after authenticating matters.
    g.Authenticate(a, b, k);
    return g;
}

// Each case starts from a fresh zeroEngine, so its checks see only its own steps.
TEST(CryptGpa, RegisterStepsAndClocksFromKnownStates) {
    struct Case {
        const char* name;
        std::function<void(CryptGpa&)> run;
        std::function<void(const CryptGpa&)> check;
    } cases[] = {
        {"zero inputs stay zero",
         [](CryptGpa& g) {
             zeros(g, 40);
             unsigned char a[8], b[8], k[8];
             g.Authenticate(a, b, k);
             EXPECT_EQ(Bytes(8, 0), Bytes(a, a + 8));
             // Only the second output's first byte is non-zero, 0xFF, the same fixed first byte
             // the authentication schedule below expects.
             EXPECT_EQ((Bytes{0xFF, 0, 0, 0, 0, 0, 0, 0}), Bytes(b, b + 8));
             EXPECT_EQ(Bytes(8, 0), Bytes(k, k + 8));
         },
         [](const CryptGpa& g) { EXPECT_TRUE(sameState(g, zeroEngine())); }},
        {"0xFF from zero",
         [](CryptGpa& g) { g.Clock_Gpa(0xFF); },
         [](const CryptGpa& g) {
             // One clock of 0xFF from zero lands it masked to each register's width: 31 in R[3]
             // and T[2], and 127 in S[5], with the output still 0.
             EXPECT_EQ((Bytes{0, 0, 0, 31, 0, 0, 0}), Bytes(g.regR, g.regR + 7));
             EXPECT_EQ((Bytes{0, 0, 0, 0, 0, 127, 0}), Bytes(g.regS, g.regS + 7));
             EXPECT_EQ((Bytes{0, 0, 31, 0, 0}), Bytes(g.regT, g.regT + 5));
             EXPECT_EQ(0, g.out);
             EXPECT_EQ(0xFF, g.lastIn);
         }},
        {"add31(31, 31), add127(127, 127), add31(16, 16)",
         [](CryptGpa& g) {
             g.regR[6] = 31;
             g.regR[3] = 31;
             g.regS[6] = 127;
             g.regS[5] = 127;
             g.regT[4] = 16;
             g.regT[2] = 16;
             // Sums fold the carry back in. 31 + 31 = 62 is 30 plus carry 1, giving 31; 127 + 127
             // likewise gives 127; 16 + 16 = 32 is 0 plus 1, giving 1. Each sum lands in cell 0 of
             // its register.
             g.Compute_State(0, 0, 0);
         },
         [](const CryptGpa& g) {
             EXPECT_EQ(31, g.regR[0]);
             EXPECT_EQ(127, g.regS[0]);
             EXPECT_EQ(1, g.regT[0]);
         }},
        {"rotations carry the top bit round; add31(16, 16) through R",
         [](CryptGpa& g) {
             g.regR[6] = 0x11;  // rot5: 0x03
             g.regS[6] = 0x41;  // rot7: 0x03
             g.Compute_State(0, 0, 0);
             EXPECT_EQ(3, g.regR[0]);
             EXPECT_EQ(3, g.regS[0]);
             g.regR[6] = 8;  // rot5: 16
             g.regR[3] = 16;
             // After this step the three arguments sit in R[3], T[2] and S[5], in that order. The
             // rotated 8, which is 16, plus 16 gives 1.
             g.Compute_State(0x15, 0x0A, 0x55);
         },
         [](const CryptGpa& g) {
             EXPECT_EQ(1, g.regR[0]);
             EXPECT_EQ(0x15, g.regR[3]);
             EXPECT_EQ(0x0A, g.regT[2]);
             EXPECT_EQ(0x55, g.regS[5]);
         }},
        // R1 ^ R5 = 0110 where S1 = 0101 is 0, T1 ^ T4 = 0011 where it is 1.
        {"nibble picks bits by S1; the old nibble moves up",
         [](CryptGpa& g) {
             g.regR[6] = 1;
             g.regR[3] = 0x0A;
             g.regS[5] = 5;
             g.regT[4] = 3;
             g.out = 0x0C;
             g.Clock_Gpa(0x0C);
         },
         [](const CryptGpa& g) {
             // Input 0x0C equals the output, so lastIn becomes 0, as the session check after the
             // loop shows for any output.
             EXPECT_EQ(0, g.lastIn);
             EXPECT_EQ(0xC3, g.out);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CryptGpa g = zeroEngine();
        c.run(g);
        c.check(g);
    }
    // Clocking the output feeds a zero byte, whatever the state.
    CryptGpa g = sessionEngine();
    ASSERT_NE(0, g.out);
    g.Clock_Gpa(g.out);
    EXPECT_EQ(0, g.lastIn);
}

// Each transfer must equal clocking its header bytes and then its data, with every header byte
// preceded by five gap clocks. A write whose high byte is 0 skips that byte and its gap.
// SetUserZone is a single clock with no gap.
TEST(CryptGpa, TransfersClockAsTheChipDoes) {
    const CryptGpa start = sessionEngine();
    struct Case {
        const char* name;
        std::function<void(CryptGpa&)> call;
        std::function<void(CryptGpa&)> clocks;
    } cases[] = {
        {"write with a high byte",
         [](CryptGpa& g) { g.Write(1, 0x20, 0, nullptr, 1); },
         [](CryptGpa& g) {
             for (unsigned char b : {1, 0x20, 0}) {
                 zeros(g, 5);
                 g.Clock_Gpa(b);
             }
         }},
        // Six clocks fewer.
        {"write with high byte 0",
         [](CryptGpa& g) { g.Write(0, 0x20, 0, nullptr, 1); },
         [](CryptGpa& g) {
             for (unsigned char b : {0x20, 0}) {
                 zeros(g, 5);
                 g.Clock_Gpa(b);
             }
         }},
        {"read at 256 clocks no high byte",
         [](CryptGpa& g) { g.Read(256, 0, nullptr, 1); },
         [](CryptGpa& g) {
             for (unsigned char b : {0, 0}) {
                 zeros(g, 5);
                 g.Clock_Gpa(b);
             }
         }},
        {"read at 257 clocks 1 twice",
         [](CryptGpa& g) { g.Read(257, 0, nullptr, 1); },
         [](CryptGpa& g) {
             for (unsigned char b : {1, 1, 0}) {
                 zeros(g, 5);
                 g.Clock_Gpa(b);
             }
         }},
        {"write bytes: gap, then the byte",
         [](CryptGpa& g) {
             unsigned char d[2] = {0x5A, 0xA5};
             g.Write(0, 3, 2, d, 1);
         },
         [](CryptGpa& g) {
             for (unsigned char b : {3, 2, 0x5A, 0xA5}) {
                 zeros(g, 5);
                 g.Clock_Gpa(b);
             }
         }},
        {"read bytes: the byte, then the gap",
         [](CryptGpa& g) {
             unsigned char d[2] = {0x5A, 0xA5};
             g.Read(3, 2, d, 1);
         },
         [](CryptGpa& g) {
             for (unsigned char b : {3, 2}) {
                 zeros(g, 5);
                 g.Clock_Gpa(b);
             }
             // Read data clocks each byte before its gap, the reverse of write data.
             for (unsigned char b : {0x5A, 0xA5}) {
                 g.Clock_Gpa(b);
                 zeros(g, 5);
             }
         }},
        {"zone selection", [](CryptGpa& g) { g.SetUserZone(9); }, [](CryptGpa& g) { g.Clock_Gpa(9); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CryptGpa a = start, b = start;
        c.call(a);
        c.clocks(b);
        EXPECT_TRUE(sameState(a, b));
    }
}

// Mode 0 leaves encryption off, mode 1 encrypts, and mode 2 encrypts with the plain flag set. The
// bytes change only in mode 1, yet in every mode the state matches a reference that clocks the
// clear bytes with the plain flag.
TEST(CryptGpa, DataChangesOnlyWhenEncryptingAndNotPlain) {
    const Bytes plain = {0x10, 0x20, 0x30, 0x40};
    for (bool write : {true, false}) {
        for (int mode = 0; mode < 3; ++mode) {
            const bool encrypt = mode != 0;
            const int plainFlag = mode == 2 ? 1 : 0;
            SCOPED_TRACE(std::string(write ? "write" : "read") + " encrypt " + std::to_string(encrypt) +
                         " plain " + std::to_string(plainFlag));
            CryptGpa g = sessionEngine(), ref = sessionEngine();
            g.encrypt = encrypt;
            Bytes d = plain;
            Bytes clear = plain;
            if (write) {
                g.Write(0, 0x40, 4, d.data(), plainFlag);
                ref.Write(0, 0x40, 4, clear.data(), 1);
            } else {
                g.Read(0x40, 4, d.data(), plainFlag);
                // What was clocked is the plain form of what came in.
                ref.Read(0x40, 4, d.data(), 1);
            }
            EXPECT_EQ(mode == 1, d != plain);
            // Either way the unencrypted bytes are what the engine clocks.
            EXPECT_TRUE(sameState(g, ref));
            EXPECT_EQ(encrypt, g.encrypt);
        }
    }
}

TEST(CryptGpa, ChecksumsAuthenticationAndPasswordsFollowTheirSchedules) {
    {
        CryptGpa g = sessionEngine(), ref = sessionEngine();
        unsigned char first = 0, second = 0;
        // First byte after 9 gap clocks, second after 5 more, then 6 trailing clocks.
        g.ReadChecksum(first, second);
        zeros(ref, 9);
        EXPECT_EQ(ref.out, first);
        zeros(ref, 5);
        EXPECT_EQ(ref.out, second);
        zeros(ref, 6);
        EXPECT_TRUE(sameState(g, ref));
    }
    {
        CryptGpa g = sessionEngine(), ref = sessionEngine();
        unsigned char first = 0, second = 0;
        // 15 gap clocks, then 5 more, with no trailing clocks.
        g.SendChecksum(first, second);
        zeros(ref, 15);
        EXPECT_EQ(ref.out, first);
        zeros(ref, 5);
        EXPECT_EQ(ref.out, second);
        EXPECT_TRUE(sameState(g, ref));
    }
    {
        CryptGpa g = sessionEngine(), ref = sessionEngine();
        unsigned char pw[3] = {0xAB, 0xCD, 0xEF}, got[3];
        // Each password byte is clocked 5 times, and the output after that group is the byte
        // returned for it.
        g.VerifyPassword(pw, got);
        for (int i = 0; i < 3; ++i) {
            for (int k = 0; k < 5; ++k) {
                ref.Clock_Gpa(pw[i]);
            }
            EXPECT_EQ(ref.out, got[i]);
        }
        EXPECT_TRUE(sameState(g, ref));
    }
    {
        // Authentication clocks each pair of c bytes three times apiece and then one r byte, for
        // four rounds, then does the same with s and r[4..7]. After 6 gap clocks a challenge byte
        // comes out every 7 clocks. The next-input bytes follow a fixed 0xFF at every 2 clocks,
        // the key bytes also come every 2, and 3 clocks close it.
        unsigned char c[8] = {0xFF, 1, 2, 3, 4, 5, 6, 7}, s[8] = {9, 8, 7, 6, 5, 4, 3, 2},
                      r[8] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
        CryptGpa g, ref;
        g.SetInit(c, s, r);
        ref.SetInit(c, s, r);
        unsigned char ch[8], nx[8], key[8];
        g.Authenticate(ch, nx, key);
        for (int i = 0; i < 4; ++i) {
            for (unsigned char b : {c[2 * i], c[2 * i], c[2 * i], c[2 * i + 1], c[2 * i + 1], c[2 * i + 1], r[i]}) {
                ref.Clock_Gpa(b);
            }
        }
        for (int i = 0; i < 4; ++i) {
            for (unsigned char b : {s[2 * i], s[2 * i], s[2 * i], s[2 * i + 1], s[2 * i + 1], s[2 * i + 1], r[4 + i]}) {
                ref.Clock_Gpa(b);
            }
        }
        zeros(ref, 6);
        Bytes want = {ref.out};
        for (int i = 1; i < 8; ++i) {
            zeros(ref, 7);
            want.push_back(ref.out);
        }
        EXPECT_EQ(want, Bytes(ch, ch + 8));
        want = {0xFF};
        for (int i = 1; i < 8; ++i) {
            zeros(ref, 2);
            want.push_back(ref.out);
        }
        EXPECT_EQ(want, Bytes(nx, nx + 8));
        want.clear();
        for (int i = 0; i < 8; ++i) {
            zeros(ref, 2);
            want.push_back(ref.out);
        }
        EXPECT_EQ(want, Bytes(key, key + 8));
        zeros(ref, 3);
        EXPECT_TRUE(sameState(g, ref));
        // The key derived from these non-zero inputs must not be all zeros.
        EXPECT_NE(Bytes(8, 0), Bytes(key, key + 8));
    }
}

}  // namespace

/*
 * Runs the host side of the chip's cipher. SetInit loads a key set's record, seed and random
 * number. Authenticate clocks them in and draws the challenge, next record and session key, and
 * each later chip command is mirrored by clocking its bytes through Clock_Gpa. Every clock feeds
 * one byte into the three registers through Compute_State and shifts a nibble into out, which both
 * encrypts data and forms the checksums, so the state depends on every byte since SetInit, in
 * order.
 */
#include "dev/crypt/CryptGpa.h"

#include <cstring>

namespace {

// Zero clocks between the bytes of a transfer.
const int kGap = 5;

// Addition that wraps by subtracting 31 rather than 32: 20 + 15 = 35 gives 4.
unsigned char add31(unsigned char a, unsigned char b) {
    int s = a + b;
    return static_cast<unsigned char>(s > 31 ? s - 31 : s);
}

// The same with 127: 100 + 50 = 150 gives 23.
unsigned char add127(unsigned char a, unsigned char b) {
    int s = a + b;
    return static_cast<unsigned char>(s > 127 ? s - 127 : s);
}

// Rotates left within 5 bits: 0x10 gives 0x01, 0x05 gives 0x0A.
unsigned char rot5(unsigned char v) {
    return static_cast<unsigned char>(((v << 1) & 0x1F) | ((v >> 4) & 0x01));
}

// The same within 7 bits: 0x40 gives 0x01.
unsigned char rot7(unsigned char v) {
    return static_cast<unsigned char>(((v << 1) & 0x7F) | ((v >> 6) & 0x01));
}

}  // namespace

CryptGpa::CryptGpa()
    : encrypt(false),
      regR(),
      regS(),
      regT(),
      cryptogram(),
      seed(),
      random(),
      lastIn(0),
      out(0) {}

void CryptGpa::SetInit(unsigned char* c, unsigned char* s, unsigned char* r) {
    std::memcpy(cryptogram, c, sizeof cryptogram);
    std::memcpy(seed, s, sizeof seed);
    std::memcpy(random, r, sizeof random);
    std::memset(regR, 0, sizeof regR);
    std::memset(regS, 0, sizeof regS);
    std::memset(regT, 0, sizeof regT);
    out = 0;
}

void CryptGpa::Compute_State(unsigned char x, unsigned char y, unsigned char z) {
    // Each register's feedback is taken from the old cells before the shift, and the input is
    // XORed into one middle cell: cell 3 of R, 5 of S, 2 of T.
    unsigned char r1 = add31(rot5(regR[6]), regR[3]);
    regR[6] = regR[5];
    regR[5] = regR[4];
    regR[4] = regR[3];
    regR[3] = static_cast<unsigned char>(x ^ regR[2]);
    regR[2] = regR[1];
    regR[1] = regR[0];
    regR[0] = r1;

    unsigned char s1 = add127(rot7(regS[6]), regS[5]);
    regS[6] = regS[5];
    regS[5] = static_cast<unsigned char>(z ^ regS[4]);
    regS[4] = regS[3];
    regS[3] = regS[2];
    regS[2] = regS[1];
    regS[1] = regS[0];
    regS[0] = s1;

    unsigned char t1 = add31(regT[4], regT[2]);
    regT[4] = regT[3];
    regT[3] = regT[2];
    regT[2] = static_cast<unsigned char>(y ^ regT[1]);
    regT[1] = regT[0];
    regT[0] = t1;
}

void CryptGpa::Clock_Gpa(unsigned char b) {
    unsigned char d = static_cast<unsigned char>(b ^ out);
    // lastIn keeps the mixed byte, so the checksum readers see the input XOR the previous output.
    lastIn = d;
    // d splits into x, its low 5 bits, y, its top 5 bits, and z, its low nibble above its top 3
    // bits: d = 0xA5 gives x 0x05, y 0x14, z 0x2D.
    Compute_State(static_cast<unsigned char>(d & 0x1F), static_cast<unsigned char>(d >> 3),
                  static_cast<unsigned char>(((d & 0x0F) << 3) | (d >> 5)));
    // Each nibble bit comes from R where S[0]'s bit is 0 and from T where it is 1.
    unsigned char nibble =
        static_cast<unsigned char>((((regR[0] ^ regR[4]) & ~regS[0]) | ((regT[0] ^ regT[3]) & regS[0])) & 0x0F);
    // The previous nibble moves to the high half, so out holds the last two nibbles.
    out = static_cast<unsigned char>(((out << 4) | nibble) & 0xFF);
}

void CryptGpa::zeroClocks(int n) {
    for (int i = 0; i < n; ++i) {
        Clock_Gpa(0);
    }
}

void CryptGpa::Authenticate(unsigned char* challenge, unsigned char* next, unsigned char* key) {
    unsigned char ch[8], nx[8], ky[8];
    // Seven clocks a round: the record's byte pair three times each, then one random byte; 28
    // clocks for the record, then 28 for the seed.
    for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < 3; ++k) {
            Clock_Gpa(cryptogram[2 * i]);
        }
        for (int k = 0; k < 3; ++k) {
            Clock_Gpa(cryptogram[2 * i + 1]);
        }
        Clock_Gpa(random[i]);
    }
    for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < 3; ++k) {
            Clock_Gpa(seed[2 * i]);
        }
        for (int k = 0; k < 3; ++k) {
            Clock_Gpa(seed[2 * i + 1]);
        }
        Clock_Gpa(random[4 + i]);
    }
    // The challenge bytes are drawn 6, then 7 zero clocks apart, the next record's and key's bytes
    // 2 apart.
    zeroClocks(6);
    ch[0] = out;
    for (int i = 1; i < 8; ++i) {
        zeroClocks(7);
        ch[i] = out;
    }
    // A full attempts counter: the record after a successful verification.
    nx[0] = 0xFF;
    for (int i = 1; i < 8; ++i) {
        zeroClocks(2);
        nx[i] = out;
    }
    for (int i = 0; i < 8; ++i) {
        zeroClocks(2);
        ky[i] = out;
    }
    zeroClocks(3);
    std::memcpy(challenge, ch, sizeof ch);
    std::memcpy(next, nx, sizeof nx);
    std::memcpy(key, ky, sizeof ky);
}

void CryptGpa::VerifyPassword(unsigned char* in, unsigned char* result) {
    // Each password byte is clocked five times, and the output after its fifth clock is that
    // byte's encrypted form.
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 5; ++k) {
            Clock_Gpa(in[i]);
        }
        result[i] = out;
    }
}

void CryptGpa::SetUserZone(unsigned char zone) {
    Clock_Gpa(zone);
}

void CryptGpa::Write(unsigned char high, unsigned char low, unsigned char count, unsigned char* data, int plain) {
    // The high address byte is clocked only when non-zero, and every byte follows a gap of kGap
    // zero clocks.
    if (high != 0) {
        zeroClocks(kGap);
        Clock_Gpa(high);
    }
    zeroClocks(kGap);
    Clock_Gpa(low);
    zeroClocks(kGap);
    Clock_Gpa(count);
    for (int i = 0; i < count; ++i) {
        zeroClocks(kGap);
        unsigned char p = data[i];
        // The byte sent is XORed with out before the clock, but the engine is clocked with the
        // plain byte either way, so its state does not depend on encryption.
        if (encrypt && plain == 0) {
            data[i] = static_cast<unsigned char>(p ^ out);
        }
        Clock_Gpa(p);
    }
}

void CryptGpa::Read(int address, unsigned char count, unsigned char* data, int plain) {
    // Above 256, not from it: the chip's own rule, kept as it is.
    if (address > 256) {
        zeroClocks(kGap);
        Clock_Gpa(static_cast<unsigned char>((address >> 8) & 0xFF));
    }
    zeroClocks(kGap);
    Clock_Gpa(static_cast<unsigned char>(address & 0xFF));
    zeroClocks(kGap);
    Clock_Gpa(count);
    // Unlike Write, the gap follows each data byte; the byte is decrypted first so that the plain
    // value is clocked.
    for (int i = 0; i < count; ++i) {
        if (encrypt && plain == 0) {
            data[i] = static_cast<unsigned char>(data[i] ^ out);
        }
        Clock_Gpa(data[i]);
        zeroClocks(kGap);
    }
}

void CryptGpa::ReadChecksum(unsigned char& first, unsigned char& second) {
    // With zeros fed, lastIn equals the output before each clock; the pair is taken after 10 and
    // 15 clocks, and 5 more follow.
    zeroClocks(10);
    first = lastIn;
    zeroClocks(5);
    second = lastIn;
    zeroClocks(5);
}

void CryptGpa::SendChecksum(unsigned char& first, unsigned char& second) {
    // The host's pair comes from out after 15 and 20 zero clocks, with none after.
    zeroClocks(15);
    first = out;
    zeroClocks(5);
    second = out;
}

#ifndef HAL_DEV_CRYPTGPA_H
#define HAL_DEV_CRYPTGPA_H

// The host's copy of the secure-memory chip's authentication cipher: three
// shift registers clocked one byte at a time. Every count and width below
// is the chip's own; host and chip must stay in step byte for byte, so a
// session mirrors each chip command on the engine in the order it is sent.
// Plain data, no lock, nothing allocated.
class CryptGpa {
public:
    CryptGpa();

    // Starts over from a key set's record, its secret seed and the host's
    // random number (8 bytes each); clears the registers and the output.
    void SetInit(unsigned char* cryptogram, unsigned char* seed, unsigned char* random);
    // One step of the three registers with x and y of 5 bits and z of 7.
    void Compute_State(unsigned char x, unsigned char y, unsigned char z);
    // Feeds a byte, mixed with the output, and shifts in a new output nibble.
    void Clock_Gpa(unsigned char b);
    // After SetInit: the challenge to present, the record the chip will hold
    // after it, and the session key (8 bytes each).
    void Authenticate(unsigned char* challenge, unsigned char* next, unsigned char* key);
    // The encrypted form of a 3-byte password.
    void VerifyPassword(unsigned char* in, unsigned char* result);
    void SetUserZone(unsigned char zone);
    // Follows a user-zone write; encrypts the bytes in place when `encrypt`
    // is set and `plain` is 0.
    void Write(unsigned char high, unsigned char low, unsigned char count, unsigned char* data, int plain);
    // Follows a user-zone read; decrypts in place when `encrypt` is set and
    // `plain` is 0.
    void Read(int address, unsigned char count, unsigned char* data, int plain);
    // The checksum to compare with the chip's, and the one to send it.
    void ReadChecksum(unsigned char& first, unsigned char& second);
    void SendChecksum(unsigned char& first, unsigned char& second);

    bool encrypt;
    unsigned char regR[7];  // 5 bits a cell
    unsigned char regS[7];  // 7 bits a cell
    unsigned char regT[5];  // 5 bits a cell
    unsigned char cryptogram[8];
    unsigned char seed[8];
    unsigned char random[8];
    unsigned char lastIn;
    unsigned char out;

private:
    void zeroClocks(int n);
};

#endif

/*
 * SHA-1 through EVP_Digest, and base64 through a base64 filter BIO pushed onto a memory BIO.
 * BioChain owns the pushed chain, so every return path frees both BIOs. Decoding reads the filter
 * in one pass into a scratch buffer and copies out only on success. Encoding writes through the
 * filter and takes the text from the memory BIO.
 */
#include "guest/SecurityHlprs.h"

#include <openssl/bio.h>
#include <openssl/buffer.h>
#include <openssl/evp.h>

#include <cstring>
#include <ostream>
#include <vector>

#include "core/LogDev.h"

namespace Hal {

namespace {

char const kSite[] = "SecurityHlprs";
// The most a decoding takes, in one read.
const int kScratch = 8096;

// A filter over a memory BIO, freed whole on every way out.
struct BioChain {
    BIO* head = nullptr;
    ~BioChain() {
        if (head != nullptr) {
            BIO_free_all(head);
        }
    }
    // The base64 filter (one line, no breaks) pushed onto `mem`; false, with
    // `mem` freed, when either is missing.
    bool make(BIO* mem) {
        BIO* b64 = BIO_new(BIO_f_base64());
        // BIO_free ignores null, so whichever BIO was made is freed and head stays null for the
        // destructor.
        if (b64 == nullptr || mem == nullptr) {
            BIO_free(b64);
            BIO_free(mem);
            return false;
        }
        BIO_set_flags(b64, BIO_FLAGS_BASE64_NO_NL);
        head = BIO_push(b64, mem);
        return true;
    }
};

}  // namespace

uint8_t* SecurityHlprs::SHA1(uint8_t const* data, uint32_t len, uint8_t* md) {
    EVP_Digest(data, len, md, nullptr, EVP_sha1(), nullptr);
    return md;
}

bool SecurityHlprs::b64_decode(std::string& text, uint8_t* out, int& len) {
    if (text.empty() || len == 0 || out == nullptr) {
        LogDev::Ostream os;
        os(LOG_LVL_WARNING, kSite, __LINE__, true)
            << "b64_decode input error (in= " << text.size() << ", out=" << len << ")" << std::endl;
        return false;
    }
    BioChain chain;
    if (!chain.make(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())))) {
        return false;
    }
    std::vector<uint8_t> scratch(kScratch);
    // Decoding happens on read through the filter. A result of zero or less means nothing valid
    // decoded. Because the bytes land in scratch first, a result larger than `len` leaves `out`
    // untouched.
    int n = BIO_read(chain.head, scratch.data(), kScratch);
    if (n <= 0 || n > len) {
        LogDev::Ostream os;
        os(LOG_LVL_WARNING, kSite, __LINE__, true) << "b64_decode BIO_read error" << std::endl;
        return false;
    }
    std::memcpy(out, scratch.data(), static_cast<size_t>(n));
    len = n;
    return true;
}

std::string SecurityHlprs::b64_encode(uint8_t* data, uint32_t len) {
    if (data == nullptr || len == 0) {
        LogDev::Ostream os;
        os(LOG_LVL_WARNING, kSite, __LINE__, true)
            << "b64_encode input error 0x" << std::hex << reinterpret_cast<uintptr_t>(data) << std::dec
            << " , " << len << std::endl;
        return std::string();
    }
    BioChain chain;
    BIO* mem = BIO_new(BIO_s_mem());
    if (!chain.make(mem)) {
        return std::string();
    }
    BUF_MEM* buf = nullptr;
    // The flush emits the last partial group and its padding, so 5 bytes become 8 characters;
    // without it those bytes stay inside the filter.
    if (BIO_write(chain.head, data, static_cast<int>(len)) <= 0 || BIO_flush(chain.head) != 1) {
        return std::string();
    }
    // The text collects in the memory BIO at the chain's end, not in the filter.
    BIO_get_mem_ptr(mem, &buf);
    if (buf == nullptr || buf->length == 0) {
        return std::string();
    }
    return std::string(buf->data, buf->length);
}

}  // namespace Hal

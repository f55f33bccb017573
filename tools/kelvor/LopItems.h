// The items a blade's lights-out processor keeps for its SSH access, read
// (-g) and written (-s) through the LOP daemon: the root password hash, the
// DSS key, the restoration of the default password. All requests go to the
// local LOP (slot 0xFF).
#ifndef HAL_TOOLS_KELVOR_LOPITEMS_H
#define HAL_TOOLS_KELVOR_LOPITEMS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TrelldClientSock;

namespace Kelvor {

// The client path every item binds to.
extern const char kLopItemSockPath[];

// The objects of the items, and the node of the local LOP.
const uint16_t kObjPwdRecord = 0x13C;
const uint16_t kObjDefaultPwd = 0x13D;
const uint16_t kObjDssKey = 0x13E;
const uint16_t kObjStartSsh = 0x155;
const uint8_t kLocalLopSlot = 0xFF;

// Hash types of a password record.
const int kHashCleartext = 1;
const int kHashMd5 = 2;
const int kHashSha256 = 3;
const int kHashSha512 = 4;

// The data of object 0x13C: user name (16 bytes, zero-padded), hash type,
// hash text (123 bytes, zero-padded, no terminator when full).
struct PwdRecord {
    static constexpr std::size_t kSize = 140;
    static constexpr std::size_t kUserSize = 16;
    static constexpr std::size_t kTypeAt = 16;
    static constexpr std::size_t kHashAt = 17;
    static constexpr std::size_t kHashSize = kSize - kHashAt;

    // Byte by byte; longer texts are cut to their fields.
    std::string user;
    uint8_t type = 0;
    std::string hash;

    std::vector<uint8_t> encode() const;
    // The texts up to their first zero byte or the end of their field; a
    // record shorter than kSize reads as if zero-filled.
    static PwdRecord decode(const std::vector<uint8_t>& bytes);
};

// One chunk of the DSS key (object 0x13E, sub-object 0 or 1): the key
// file's total size (16 bits, least significant byte first) and up to 252
// key bytes.
struct DssKeyChunk {
    static constexpr std::size_t kSizeBytes = 2;
    static constexpr std::size_t kMaxKey = 252;
    static constexpr unsigned int kChunks = 2;

    uint16_t total = 0;
    std::vector<uint8_t> key;

    std::vector<uint8_t> encode() const;
    // At least the two size bytes.
    static DssKeyChunk decode(const std::vector<uint8_t>& bytes);
};

// Sets an object: the number of data bytes, -1 when the daemon refused it
// ("Unable to set object ..." on standard error). Only the reply to this
// request is taken. Throws the errors of lop_command (DaemonTalk.h).
int lop_set_object(TrelldClientSock& sock, uint8_t slot, uint16_t objId, uint8_t subObj,
                   const std::vector<uint8_t>& data, bool debug);
// Gets an object into `data`: the number of data bytes, -1 when refused.
// Throws besides for a reply shorter than its announced data or announcing
// more than 254 bytes.
int lop_get_object(TrelldClientSock& sock, uint8_t slot, uint16_t objId, uint8_t subObj,
                   std::vector<uint8_t>& data, bool debug);

// A password record on standard output, then `raw` in rows of 8 bytes. The
// hash is shown only by its length and its bytes in `raw` are masked.
void print_pwd_record(const std::vector<uint8_t>& record, const std::vector<uint8_t>& raw);

// The items; 0 on success, 1 on failure (for the DSS key also when the
// LOP does not start its SSH server with the new key).
int set_default_pwd(bool debug);
int set_pwd_hash(const std::string& file, int hashType, bool debug);
int get_pwd_hash(const std::string& file, int hashType, bool debug);
int set_dss_key(const std::string& file, bool debug);
int get_dss_key(const std::string& file, bool debug);

}  // namespace Kelvor

#endif

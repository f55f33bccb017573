/*
 * Reads and writes the password record and the DSS key kept by the lights-out processor through
 * trelld, and asks it to restore the default password. Every request goes through lop_set_object
 * or lop_get_object, which build the command with lopRequest, send it with lop_command and check
 * the reply's status byte. The command functions open the socket first, then move bytes between a
 * file and the encoded object. InFile reads a whole -s file, OutFile writes a -g file through a
 * temporary one, and PwdRecord and DssKeyChunk give the byte layout. Each command gives 0 or 1,
 * printing any std::exception it catches.
 */
#include "tools/kelvor/LopItems.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <stdexcept>

#include "base/ScopedFd.h"
#include "dev/sock/LopUdp.h"
#include "dev/sock/TrelldClientSock.h"
#include "tools/kelvor/DaemonTalk.h"

namespace Kelvor {

// The client path every item command binds to, apart from the slot query's path.
const char kLopItemSockPath[] = "/var/run/kelvor.seeprom.util";

namespace {

const uint8_t kGet = 1;
const uint8_t kSet = 2;
const std::size_t kStatusAt = 3;
// Offsets count from the start of the reply: trelld's header, then the LOP command, whose two
// length bytes sit at kLenAt and whose data follows its header.
const std::size_t kLenAt = morid::TrelldHdrSize + morid::LopUdp::kLenAt;
const std::size_t kDataAt = morid::TrelldHdrSize + morid::LopUdp::kHeadSize;
// The most data a get may announce.
const std::size_t kMaxGetData = 254;
// The password file holds at most the hash field; the DSS key file at least
// one chunk and at most two.
const off_t kMaxPwdFile = PwdRecord::kHashSize;
const off_t kMinKeyFile = DssKeyChunk::kMaxKey;
const off_t kMaxKeyFile = DssKeyChunk::kMaxKey * DssKeyChunk::kChunks;
const std::size_t kRowBytes = 8;

// The length field is the data size cut to 16 bits. Gets pass no data, so their length is 0.
morid::LopUdp lopRequest(uint8_t action, uint8_t slot, uint16_t objId, uint8_t subObj,
                         const std::vector<uint8_t>& data) {
    morid::LopUdp cmd;
    cmd.action = action;
    cmd.obj_id = objId;
    cmd.sub_obj = subObj;
    cmd.slot_id = slot;
    cmd.len = static_cast<uint16_t>(data.size());
    cmd.payload = data;
    return cmd;
}

void debugLine(uint16_t objId, uint8_t subObj, uint8_t slot, std::size_t len) {
    std::printf("obj:0x%x sub:0x%x slt:0x%x len:0x%zx\n", objId, subObj, slot, len);
}

void cantOpen(const std::string& file) {
    std::printf("File %s can't be opened.\n", file.c_str());
}

// Only MD5 and SHA-512 are accepted here, though hashTypeName knows four types.
bool hashTypeOk(int type) {
    if (type == kHashMd5 || type == kHashSha512) {
        return true;
    }
    std::printf("Error: unsupported hash type: %d\n", type);
    return false;
}

// A file named with -s, read whole.
class InFile {
public:
    explicit InFile(const std::string& path) : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}

    bool opened() const { return m_fd.valid(); }
    // -1 when it cannot be had.
    off_t size() const {
        struct stat st;
        return ::fstat(m_fd.get(), &st) == 0 ? st.st_size : -1;
    }
    // Exactly `n` bytes, or false.
    bool read(std::size_t n, std::vector<uint8_t>& out) const {
        out.assign(n, 0);
        std::size_t got = 0;
        while (got < n) {
            ssize_t r = ::read(m_fd.get(), out.data() + got, n - got);
            if (r < 0 && errno == EINTR) {
                continue;
            }
            if (r <= 0) {
                return false;
            }
            got += static_cast<std::size_t>(r);
        }
        return true;
    }

private:
    Hal::ScopedFd m_fd;
};

// A file named with -g. The data goes to a new file of mode 0600 beside it,
// which takes its place only once the data is complete: an existing file
// stays as it was when a get fails, and the secret is never readable by
// others on the way.
class OutFile {
public:
    // mkstemp rewrites the six X's of m_temp in place and creates the file exclusively. m_created
    // records that the file exists, so the destructor removes it even when fchmod fails and
    // opened() is false.
    explicit OutFile(const std::string& path) : m_path(path), m_temp(path + ".XXXXXX") {
        m_fd.reset(::mkstemp(&m_temp[0]));
        m_created = m_fd.valid();
        if (m_created && ::fchmod(m_fd.get(), S_IRUSR | S_IWUSR) != 0) {
            m_fd.reset();
        }
    }
    // The descriptor is closed before the unlink. A committed file has already been renamed, so
    // nothing is removed then.
    ~OutFile() {
        m_fd.reset();
        if (m_created && !m_done) {
            ::unlink(m_temp.c_str());
        }
    }
    OutFile(const OutFile&) = delete;
    OutFile& operator=(const OutFile&) = delete;

    bool opened() const { return m_fd.valid(); }
    // Writes `bytes` and puts the file in place.
    bool commit(const std::vector<uint8_t>& bytes) {
        std::size_t put = 0;
        while (put < bytes.size()) {
            ssize_t w = ::write(m_fd.get(), bytes.data() + put, bytes.size() - put);
            if (w < 0 && errno == EINTR) {
                continue;
            }
            if (w <= 0) {
                return false;
            }
            put += static_cast<std::size_t>(w);
        }
        if (::close(m_fd.release()) != 0 || ::rename(m_temp.c_str(), m_path.c_str()) != 0) {
            return false;
        }
        m_done = true;
        return true;
    }

private:
    std::string m_path;
    std::string m_temp;
    Hal::ScopedFd m_fd;
    bool m_created = false;
    bool m_done = false;
};

bool commitOrSay(OutFile& out, const std::vector<uint8_t>& bytes, const std::string& file) {
    if (out.commit(bytes)) {
        return true;
    }
    std::printf("File %s can't be written.\n", file.c_str());
    return false;
}

// Gives nullptr for any other value, so the caller prints the number instead.
const char* hashTypeName(uint8_t type) {
    switch (type) {
        case kHashCleartext:
            return "cleartext";
        case kHashMd5:
            return "md5";
        case kHashSha256:
            return "sha256";
        case kHashSha512:
            return "sha512";
        default:
            return nullptr;
    }
}

// Reads up to the first zero byte, the field's end or the buffer's end, whichever comes first, so
// a short buffer gives a short or empty text: bytes r, o, o, t, 0 give "root".
std::string textField(const std::vector<uint8_t>& bytes, std::size_t at, std::size_t size) {
    std::string s;
    for (std::size_t i = at; i < at + size && i < bytes.size() && bytes[i] != 0; ++i) {
        s.push_back(static_cast<char>(bytes[i]));
    }
    return s;
}

}  // namespace

// Always gives kSize bytes, zero-filled. user and hash are cut to their field sizes. A hash that
// fills kHashSize has no zero after it, which decode allows by stopping at the field's end.
std::vector<uint8_t> PwdRecord::encode() const {
    std::vector<uint8_t> out(kSize, 0);
    for (std::size_t i = 0; i < user.size() && i < kUserSize; ++i) {
        out[i] = static_cast<uint8_t>(user[i]);
    }
    out[kTypeAt] = type;
    for (std::size_t i = 0; i < hash.size() && i < kHashSize; ++i) {
        out[kHashAt + i] = static_cast<uint8_t>(hash[i]);
    }
    return out;
}

// A buffer too short for the type byte gives type 0.
PwdRecord PwdRecord::decode(const std::vector<uint8_t>& bytes) {
    PwdRecord r;
    r.user = textField(bytes, 0, kUserSize);
    r.type = bytes.size() > kTypeAt ? bytes[kTypeAt] : 0;
    r.hash = textField(bytes, kHashAt, kHashSize);
    return r;
}

// The total goes first as two little-endian bytes, then the key: a total of 600 (0x0258) gives
// 0x58, 0x02.
std::vector<uint8_t> DssKeyChunk::encode() const {
    std::vector<uint8_t> out;
    out.reserve(kSizeBytes + key.size());
    out.push_back(static_cast<uint8_t>(total & 0xff));
    out.push_back(static_cast<uint8_t>(total >> 8));
    out.insert(out.end(), key.begin(), key.end());
    return out;
}

// Fewer than kSizeBytes bytes give a chunk with the default total and no key.
DssKeyChunk DssKeyChunk::decode(const std::vector<uint8_t>& bytes) {
    DssKeyChunk c;
    if (bytes.size() >= kSizeBytes) {
        c.total = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
        c.key.assign(bytes.begin() + kSizeBytes, bytes.end());
    }
    return c;
}

// Gives the data size on success, so an empty set succeeds with 0: callers test == 0 for empty
// sets and > 0 for sets with data. A nonzero status gives -1 after a message.
int lop_set_object(TrelldClientSock& sock, uint8_t slot, uint16_t objId, uint8_t subObj,
                   const std::vector<uint8_t>& data, bool debug) {
    morid::LopUdp request = lopRequest(kSet, slot, objId, subObj, data);
    if (debug) {
        debugLine(objId, subObj, slot, data.size());
    }
    // Only this request's own reply counts; a late one to an earlier
    // request is passed over.
    std::vector<unsigned char> reply;
    lop_command(sock, request, reply);
    if (reply[kStatusAt] != 0) {
        std::fprintf(stderr, "Unable to set object 0x%x (status: 0x%x)\n", objId, reply[kStatusAt]);
        return -1;
    }
    return static_cast<int>(data.size());
}

// Gives the announced length, which may be 0, or -1 on a nonzero status. The length is read
// little-endian: bytes 0x10, 0x00 announce 16, and the reply must then hold at least kDataAt + 16
// bytes or the call throws.
int lop_get_object(TrelldClientSock& sock, uint8_t slot, uint16_t objId, uint8_t subObj,
                   std::vector<uint8_t>& data, bool debug) {
    morid::LopUdp request = lopRequest(kGet, slot, objId, subObj, {});
    if (debug) {
        debugLine(objId, subObj, slot, 0);
    }
    std::vector<unsigned char> reply;
    lop_command(sock, request, reply);
    if (reply[kStatusAt] != 0) {
        std::fprintf(stderr, "Unable to get object 0x%x (status: 0x%x)\n", objId, reply[kStatusAt]);
        return -1;
    }
    // A reply must hold the data it announces, and no object is larger than
    // a LOP command carries.
    if (reply.size() < kDataAt) {
        throw TrelldPktLenErr("packet from trelld too short");
    }
    std::size_t len = static_cast<std::size_t>(reply[kLenAt] | (reply[kLenAt + 1] << 8));
    if (len > kMaxGetData) {
        throw TrelldPktLenErr("LOP object data too long: " + std::to_string(len) + " bytes");
    }
    if (reply.size() < kDataAt + len) {
        throw TrelldPktLenErr("packet from trelld payload too short");
    }
    data.assign(reply.begin() + static_cast<std::ptrdiff_t>(kDataAt),
                reply.begin() + static_cast<std::ptrdiff_t>(kDataAt + len));
    return static_cast<int>(len);
}

// The fields come from `record` and the dump from `raw`; both callers pass the same bytes. The
// dump is rows of kRowBytes, hex then characters. Every position from kHashAt up to kSize is
// masked, so the hash never shows.
void print_pwd_record(const std::vector<uint8_t>& record, const std::vector<uint8_t>& raw) {
    PwdRecord r = PwdRecord::decode(record);
    std::printf("username: %s\n", r.user.c_str());
    const char* name = hashTypeName(r.type);
    if (name != nullptr) {
        std::printf("hashtype: %s\n", name);
    } else {
        std::printf("hashtype: unknown (%d)\n", r.type);
    }
    std::printf("password: (%zu bytes, not shown)\n", r.hash.size());
    std::printf("raw data:\n");
    if (raw.empty()) {
        std::printf("no data!\n");
        return;
    }
    auto masked = [](std::size_t i) { return i >= PwdRecord::kHashAt && i < PwdRecord::kSize; };
    for (std::size_t row = 0; row < raw.size(); row += kRowBytes) {
        std::size_t end = std::min(raw.size(), row + kRowBytes);
        for (std::size_t i = row; i < end; ++i) {
            if (masked(i)) {
                std::printf(" **");
            } else {
                std::printf(" %02x", raw[i]);
            }
        }
        std::putchar('\t');
        for (std::size_t i = row; i < end; ++i) {
            std::putchar(masked(i) ? '*' : raw[i]);
        }
        std::putchar('\n');
    }
}

// The default-password object is set with no data, so success is a result of exactly 0.
int set_default_pwd(bool debug) {
    try {
        TrelldClientSock sock(kLopItemSockPath);
        return lop_set_object(sock, kLocalLopSlot, kObjDefaultPwd, 0, {}, debug) == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::printf("Error: %s - exiting\n", e.what());
        return 1;
    }
}

int set_pwd_hash(const std::string& file, int hashType, bool debug) {
    try {
        TrelldClientSock sock(kLopItemSockPath);
        if (!hashTypeOk(hashType)) {
            return 1;
        }
        InFile in(file);
        if (!in.opened()) {
            cantOpen(file);
            return 1;
        }
        // A size of -1 passes this check and is reported at the read as a file that cannot be
        // opened.
        off_t size = in.size();
        if (size > kMaxPwdFile) {
            std::printf("File size too large: %lld\n", static_cast<long long>(size));
            return 1;
        }
        std::vector<uint8_t> text;
        if (size < 0 || !in.read(static_cast<std::size_t>(size), text)) {
            cantOpen(file);
            return 1;
        }
        // One trailing newline is dropped: a file holding "abc\n" stores a 3-byte hash.
        if (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        PwdRecord record;
        // The record always names the user root. Its hash type is the one asked for, not one taken
        // from the file.
        record.user = "root";
        record.type = static_cast<uint8_t>(hashType);
        record.hash.assign(text.begin(), text.end());
        std::vector<uint8_t> bytes = record.encode();
        if (debug) {
            print_pwd_record(bytes, bytes);
        }
        return lop_set_object(sock, kLocalLopSlot, kObjPwdRecord, 0, bytes, debug) > 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::printf("Error: %s - exiting\n", e.what());
        return 1;
    }
}

int get_pwd_hash(const std::string& file, int hashType, bool debug) {
    try {
        TrelldClientSock sock(kLopItemSockPath);
        if (!hashTypeOk(hashType)) {
            return 1;
        }
        // The temporary is created before the query. Any return or exception from here on leaves
        // it removed by OutFile's destructor unless commit succeeded.
        OutFile out(file);
        if (!out.opened()) {
            cantOpen(file);
            return 1;
        }
        std::vector<uint8_t> record;
        // Both a refusal (-1) and an empty object (0) end here.
        if (lop_get_object(sock, kLocalLopSlot, kObjPwdRecord, 0, record, debug) <= 0) {
            std::printf("No data returned!\n");
            return 1;
        }
        // A short record is thrown as std::runtime_error, so the handler below prints it like any
        // other failure.
        if (record.size() < PwdRecord::kSize) {
            throw std::runtime_error("password record of " + std::to_string(record.size()) + " bytes, " +
                                     std::to_string(PwdRecord::kSize) + " expected");
        }
        if (debug) {
            print_pwd_record(record, record);
        }
        // Whatever hash type the record names.
        std::string hash = PwdRecord::decode(record).hash;
        return commitOrSay(out, std::vector<uint8_t>(hash.begin(), hash.end()), file) ? 0 : 1;
    } catch (const std::exception& e) {
        std::printf("Error: %s - exiting\n", e.what());
        return 1;
    }
}

int set_dss_key(const std::string& file, bool debug) {
    try {
        TrelldClientSock sock(kLopItemSockPath);
        InFile in(file);
        if (!in.opened()) {
            cantOpen(file);
            return 1;
        }
        off_t size = in.size();
        // A negative size passes both size checks and fails at the read instead.
        if (size >= 0 && size < kMinKeyFile) {
            std::printf("File size too small: %lld\n", static_cast<long long>(size));
            return 1;
        }
        // Two chunks hold all there is room for; a longer key is not stored
        // cut.
        if (size > kMaxKeyFile) {
            std::printf("File size too large: %lld\n", static_cast<long long>(size));
            return 1;
        }
        std::vector<uint8_t> key;
        if (size < 0 || !in.read(static_cast<std::size_t>(size), key)) {
            cantOpen(file);
            return 1;
        }
        bool failed = false;
        std::size_t at = 0;
        // Each chunk carries the whole file's size and up to kMaxKey bytes, sub-object 0 then 1.
        // With kMaxKey written K, a file of K + 10 bytes goes as K bytes then 10, and a file of
        // exactly K bytes goes as one chunk only.
        for (uint8_t sub = 0; sub < DssKeyChunk::kChunks && at < key.size(); ++sub) {
            DssKeyChunk chunk;
            chunk.total = static_cast<uint16_t>(size);
            std::size_t n = std::min(DssKeyChunk::kMaxKey, key.size() - at);
            chunk.key.assign(key.begin() + static_cast<std::ptrdiff_t>(at),
                             key.begin() + static_cast<std::ptrdiff_t>(at + n));
            if (lop_set_object(sock, kLocalLopSlot, kObjDssKey, sub, chunk.encode(), debug) <= 0) {
                std::printf("?\n");
                failed = true;
                break;
            }
            // The key itself is never shown.
            std::printf("%zu bytes ", n);
            at += n;
        }
        std::printf("\n");
        if (failed) {
            return 1;
        }
        // The new key counts only once the SSH server runs with it.
        return lop_set_object(sock, kLocalLopSlot, kObjStartSsh, 0, {}, debug) == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::printf("Error: %s - exiting\n", e.what());
        return 1;
    }
}

int get_dss_key(const std::string& file, bool debug) {
    try {
        TrelldClientSock sock(kLopItemSockPath);
        OutFile out(file);
        if (!out.opened()) {
            cantOpen(file);
            return 1;
        }
        std::vector<uint8_t> key;
        // Makes up to kChunks gets, one per sub-object, and appends their keys in order. The total
        // field of each chunk is not compared with the bytes gathered.
        for (uint8_t sub = 0; sub < DssKeyChunk::kChunks; ++sub) {
            std::vector<uint8_t> data;
            int n = lop_get_object(sock, kLocalLopSlot, kObjDssKey, sub, data, debug);
            // The first chunk must hold key bytes; a second one that is
            // refused or empty ends the key.
            bool none = n < static_cast<int>(DssKeyChunk::kSizeBytes) || (data[0] == 0 && data[1] == 0) ||
                        (sub == 0 && n == static_cast<int>(DssKeyChunk::kSizeBytes));
            // The n < kSizeBytes test comes first, so data[0] and data[1] are read only when those
            // bytes exist. A -1 from a refusal also fails that test.
            if (none) {
                std::printf("?");
                break;
            }
            DssKeyChunk chunk = DssKeyChunk::decode(data);
            std::printf("%zu bytes ", chunk.key.size());
            key.insert(key.end(), chunk.key.begin(), chunk.key.end());
        }
        std::printf("\n");
        // With no key at all, 1 is given without touching the file, and the temporary is removed
        // on return.
        if (key.empty()) {
            return 1;
        }
        return commitOrSay(out, key, file) ? 0 : 1;
    } catch (const std::exception& e) {
        std::printf("Error: %s - exiting\n", e.what());
        return 1;
    }
}

}  // namespace Kelvor

/*
 * Runs a forked host process that plays the host's side of the nimbo_shm areas in a shared memory
 * file. The constructor sizes the file, forks, and waits for the host's setup status; m_ready
 * holds only when that status is 0. The host maps each area at its base, formats it, adds its
 * segments, then serves requests over a SOCK_SEQPACKET pair. Each message is a raw Request
 * followed by a payload. Each answer is a 4-byte status encoded with nimbo_shm_put32, followed by
 * output. Each public method builds a Request and goes through call, which waits up to
 * kAnswerWaitMs. In churn mode the host keeps rewriting one segment between requests until
 * stopChurn.
 */
#include "SimNimboHost.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "nimbo/nimbo_shm.h"

namespace HalSim {

namespace {

// Sent as raw bytes; both processes run the same binary after fork, so the layout matches.
typedef SimNimboHost::Request Request;

// Longest command or answer: a whole area of the default size and more.
const size_t kMaxMessage = 256 * 1024;
// The wait for the setup answer and for each call's answer; running out makes call return
// -ETIMEDOUT.
const int kAnswerWaitMs = 20000;

// ---- in the host process ----

struct HostArea {
    // area points at the area's base inside the mapping, not at the page start. reader is attached
    // in setUp and used by doRead.
    NimboAreaSpec spec;
    unsigned char* area = nullptr;
    nimbo_shm_handle_t reader = nullptr;
};

// The churn fields matter only while churning. churnArea points into areas, which is not resized
// after setUp.
struct HostState {
    std::vector<HostArea> areas;
    bool churning = false;
    HostArea* churnArea = nullptr;
    _nimbo_shm_seg_id_t churnSeg = {0, 0};
    std::vector<std::string> patterns;
    size_t next = 0;
    long writes = 0;
};

// Linear search by devid. A null result makes the handlers return -ENODEV.
HostArea* areaOf(HostState& st, uint16_t devid) {
    for (HostArea& a : st.areas) {
        if (a.spec.devid == devid) {
            return &a;
        }
    }
    return nullptr;
}

// The segment's header in the area, when its entry lies inside it.
int segmentOf(HostArea* a, uint16_t id, uint16_t version, unsigned char** seg, nimbo_shm_entry_t* entry,
              int* index = nullptr) {
    if (a == nullptr) {
        return -ENODEV;
    }
    // The -EFAULT case rejects a table entry whose offset and size reach past the area, such as
    // one written by putEntry.
    int i = nimbo_shm_find(a->area, id, version, entry);
    if (i < 0) {
        return -ENOENT;
    }
    if (!nimbo_shm_entry_fits(entry, a->spec.size)) {
        return -EFAULT;
    }
    *seg = a->area + entry->offset;
    if (index != nullptr) {
        *index = i;
    }
    return 0;
}

// Used for every answer's status and for the churn count.
std::string u32le(uint32_t v) {
    unsigned char b[4];
    nimbo_shm_put32(b, v);
    return std::string(reinterpret_cast<char*>(b), sizeof b);
}

int doWrite(HostState& st, Request const& r, std::string const& payload, std::string&) {
    HostArea* a = areaOf(st, r.devid);
    if (a == nullptr) {
        return -ENODEV;
    }
    _nimbo_shm_seg_id_t seg = {r.id, r.version};
    // arg16a and arg16b are passed as the two factors; writeFactors checks on the test's side that
    // the payload covers their product.
    return nimbo_shm_host_write(a->area, a->spec.size, &seg, payload.data(), r.arg16a, r.arg16b);
}

int doRead(HostState& st, Request const& r, std::string const&, std::string& out) {
    HostArea* a = areaOf(st, r.devid);
    if (a == nullptr) {
        return -ENODEV;
    }
    _nimbo_shm_seg_id_t seg = {r.id, r.version};
    uint32_t size = 0;
    // The size is queried first to size the buffer; the copy reports the length it wrote in n, and
    // data is trimmed to it.
    int rc = nimbo_shm_query_dataseg(&a->reader, &seg, nullptr, &size);
    if (rc != 0) {
        return rc;
    }
    std::string data(size, '\0');
    uint32_t n = size;
    rc = nimbo_shm_copy_dataseg(&a->reader, &seg, &data[0], &n);
    if (rc == 0) {
        data.resize(n);
        out = data;
    }
    return rc;
}

int doHeader(HostState& st, Request const& r, std::string const&, std::string& out) {
    unsigned char* seg = nullptr;
    nimbo_shm_entry_t e;
    int rc = segmentOf(areaOf(st, r.devid), r.id, r.version, &seg, &e);
    if (rc == 0) {
        out.assign(reinterpret_cast<char*>(seg), NIMBO_SHM_SEGHDR_SIZE);
    }
    return rc;
}

int doTorn(HostState& st, Request const& r, std::string const& payload, std::string&) {
    unsigned char* seg = nullptr;
    nimbo_shm_entry_t e;
    int rc = segmentOf(areaOf(st, r.devid), r.id, r.version, &seg, &e);
    if (rc != 0) {
        return rc;
    }
    // Clears the status byte and copies only the first half of the payload, leaving the rest of
    // the data and the stamp as they were. For example, a 10-byte payload copies 5 bytes; a half
    // larger than the segment gives -ENOSPC.
    size_t half = payload.size() / 2;
    if (half > e.size) {
        return -ENOSPC;
    }
    __atomic_store_n(seg + NIMBO_SHM_SEG_STATUS, static_cast<unsigned char>(0), __ATOMIC_RELEASE);
    std::memcpy(seg + NIMBO_SHM_SEGHDR_SIZE, payload.data(), half);
    return 0;
}

int doReplay(HostState& st, Request const& r, std::string const& payload, std::string&) {
    HostArea* a = areaOf(st, r.devid);
    unsigned char* seg = nullptr;
    nimbo_shm_entry_t e;
    int rc = segmentOf(a, r.id, r.version, &seg, &e);
    if (rc != 0) {
        return rc;
    }
    // The old stamp is put back after a successful write, so the segment carries new data under
    // its previous stamp.
    nimbo_shm_stamp_t old = nimbo_shm_seg_stamp(seg);
    _nimbo_shm_seg_id_t id = {r.id, r.version};
    rc = nimbo_shm_host_write(a->area, a->spec.size, &id, payload.data(), static_cast<uint16_t>(payload.size()), 1);
    if (rc == 0) {
        nimbo_shm_put64(seg + NIMBO_SHM_SEG_SECS, old.secs);
        nimbo_shm_put32(seg + NIMBO_SHM_SEG_USECS, old.usecs);
    }
    return rc;
}

int doDrop(HostState& st, Request const& r, std::string const&, std::string&) {
    HostArea* a = areaOf(st, r.devid);
    if (a == nullptr) {
        return -ENODEV;
    }
    nimbo_shm_entry_t e;
    int i = nimbo_shm_find(a->area, r.id, r.version, &e);
    if (i < 0) {
        return -ENOENT;
    }
    unsigned char* at = a->area + NIMBO_SHM_TABLE + static_cast<unsigned>(i) * NIMBO_SHM_ENTRY_SIZE;
    // Clears the entry's valid flag and lowers the header count by one; the entry's other fields
    // stay.
    nimbo_shm_put16(at + NIMBO_SHM_ENT_FLAGS, static_cast<uint16_t>(e.flags & ~NIMBO_SHM_VALID));
    nimbo_shm_put16(a->area + NIMBO_SHM_HDR_COUNT, static_cast<uint16_t>(nimbo_shm_count(a->area) - 1));
    return 0;
}

int doSetVersion(HostState& st, Request const& r, std::string const&, std::string&) {
    HostArea* a = areaOf(st, r.devid);
    if (a == nullptr) {
        return -ENODEV;
    }
    nimbo_shm_entry_t e;
    int i = nimbo_shm_find(a->area, r.id, r.version, &e);
    if (i < 0) {
        return -ENOENT;
    }
    unsigned char* at = a->area + NIMBO_SHM_TABLE + static_cast<unsigned>(i) * NIMBO_SHM_ENTRY_SIZE;
    // Rewrites the entry's version, so later lookups have to use the new one.
    nimbo_shm_put16(at + NIMBO_SHM_ENT_VERSION, r.arg16a);
    return 0;
}

int doPutEntry(HostState& st, Request const& r, std::string const& payload, std::string&) {
    HostArea* a = areaOf(st, r.devid);
    if (a == nullptr) {
        return -ENODEV;
    }
    // The index has to lie in the table and the payload has to be exactly one entry, as putEntry
    // encodes it.
    if (r.arg32a >= NIMBO_SHM_TABLE_ENTRIES || payload.size() != NIMBO_SHM_ENTRY_SIZE) {
        return -EINVAL;
    }
    std::memcpy(a->area + NIMBO_SHM_TABLE + r.arg32a * NIMBO_SHM_ENTRY_SIZE, payload.data(), payload.size());
    return 0;
}

int doSetCount(HostState& st, Request const& r, std::string const&, std::string&) {
    HostArea* a = areaOf(st, r.devid);
    if (a == nullptr) {
        return -ENODEV;
    }
    // Sets the count field alone; the table entries are untouched.
    nimbo_shm_put16(a->area + NIMBO_SHM_HDR_COUNT, r.arg16a);
    return 0;
}

int doPoke(HostState& st, Request const& r, std::string const& payload, std::string&) {
    HostArea* a = areaOf(st, r.devid);
    if (a == nullptr) {
        return -ENODEV;
    }
    // Widened to 64 bits so offset plus length cannot wrap; offset 0xFFFFFFF0 with 32 bytes is
    // rejected rather than wrapping.
    if (static_cast<uint64_t>(r.arg32a) + payload.size() > a->spec.size) {
        return -EFAULT;
    }
    std::memcpy(a->area + r.arg32a, payload.data(), payload.size());
    return 0;
}

int doPeek(HostState& st, Request const& r, std::string const&, std::string& out) {
    HostArea* a = areaOf(st, r.devid);
    if (a == nullptr) {
        return -ENODEV;
    }
    // The second bound keeps the answer, with its 4-byte status, within kMaxMessage.
    if (static_cast<uint64_t>(r.arg32a) + r.arg32b > a->spec.size || r.arg32b > kMaxMessage - 8) {
        return -EFAULT;
    }
    out.assign(reinterpret_cast<char*>(a->area + r.arg32a), r.arg32b);
    return 0;
}

int doChurn(HostState& st, Request const& r, std::string const& payload, std::string&) {
    HostArea* a = areaOf(st, r.devid);
    if (a == nullptr) {
        return -ENODEV;
    }
    std::vector<std::string> patterns;
    // The payload is a run of 4-byte lengths each followed by that many bytes, as churn builds it.
    // Fewer than 4 trailing bytes are ignored.
    for (size_t at = 0; at + 4 <= payload.size();) {
        uint32_t n = nimbo_shm_get32(payload.data() + at);
        at += 4;
        if (n > payload.size() - at || n > UINT16_MAX) {
            return -EINVAL;
        }
        patterns.push_back(payload.substr(at, n));
        at += n;
    }
    if (patterns.empty()) {
        return -EINVAL;
    }
    // Replaces any earlier churn and restarts its pattern and write count.
    st.churning = true;
    st.churnArea = a;
    st.churnSeg = {r.id, r.version};
    st.patterns = patterns;
    st.next = 0;
    st.writes = 0;
    return 0;
}

int doStopChurn(HostState& st, Request const&, std::string const&, std::string& out) {
    st.churning = false;
    // stopChurn without a churn reports the last churn's count, or 0 if none ran.
    out = u32le(static_cast<uint32_t>(st.writes));
    return 0;
}

void churnOnce(HostState& st) {
    std::string const& p = st.patterns[st.next];
    // Round robin: with three patterns the writes go 0, 1, 2, 0, and so on.
    st.next = (st.next + 1) % st.patterns.size();
    if (nimbo_shm_host_write(st.churnArea->area, st.churnArea->spec.size, &st.churnSeg, p.data(),
                             static_cast<uint16_t>(p.size()), 1) == 0) {
        ++st.writes;
    }
}

typedef int (*Handler)(HostState&, Request const&, std::string const&, std::string&);

struct HandlerRow {
    SimNimboHost::Op op;
    Handler handler;
};

const HandlerRow kHandlers[] = {
    {SimNimboHost::kWrite, doWrite},         {SimNimboHost::kRead, doRead},
    {SimNimboHost::kHeader, doHeader},       {SimNimboHost::kTorn, doTorn},
    {SimNimboHost::kReplay, doReplay},       {SimNimboHost::kDrop, doDrop},
    {SimNimboHost::kSetVersion, doSetVersion}, {SimNimboHost::kPutEntry, doPutEntry},
    {SimNimboHost::kSetCount, doSetCount},   {SimNimboHost::kPoke, doPoke},
    {SimNimboHost::kPeek, doPeek},           {SimNimboHost::kChurn, doChurn},
    {SimNimboHost::kStopChurn, doStopChurn},
};

// One record on the SOCK_SEQPACKET socket. MSG_NOSIGNAL turns a closed peer into a failed send
// instead of SIGPIPE.
bool answer(int fd, int status, std::string const& out) {
    std::string msg = u32le(static_cast<uint32_t>(status)) + out;
    return ::send(fd, msg.data(), msg.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(msg.size());
}

// Maps and formats every area; the status of the first failure, else 0.
int setUp(HostState& st, int memFd) {
    uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    for (HostArea& a : st.areas) {
        // With 4096-byte pages, base 0xfe000100 and size 0x1000 give start 0xfe000000, offset
        // 0x100 and length (0x100 + 0x1000 + 0xfff) & ~0xfff = 0x2000.
        uint64_t start = a.spec.base & ~(page - 1);
        uint64_t offset = a.spec.base - start;
        uint64_t length = (offset + a.spec.size + page - 1) & ~(page - 1);
        void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, memFd, static_cast<off_t>(start));
        if (p == MAP_FAILED) {
            return -errno;
        }
        a.area = static_cast<unsigned char*>(p) + offset;
        // Formats the area, then adds its segments in order, stopping at the first failure.
        int rc = nimbo_shm_host_format(a.area, a.spec.size);
        for (NimboSegSpec const& s : a.spec.segments) {
            if (rc != 0) {
                break;
            }
            _nimbo_shm_seg_id_t seg = {s.id, s.version};
            rc = nimbo_shm_host_add_segment(a.area, a.spec.size, &seg, s.offset, s.size);
        }
        if (rc != 0) {
            return rc;
        }
        // The reader works on the same mapping the host writes.
        a.reader = nimbo_shm_reader_attach_by_shmem(a.area, a.spec.size);
    }
    return 0;
}

[[noreturn]] void runHost(int fd, pid_t parent, std::string const& memPath, std::vector<NimboAreaSpec> const& specs) {
    // The host is killed when the test process dies. The getppid check covers a parent that died
    // before prctl took effect.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) {
        _exit(0);
    }
    HostState st;
    for (NimboAreaSpec const& s : specs) {
        HostArea a;
        a.spec = s;
        st.areas.push_back(a);
    }
    int memFd = ::open(memPath.c_str(), O_RDWR | O_CLOEXEC);
    int rc = memFd < 0 ? -errno : setUp(st, memFd);
    // The setup status always goes out first; after a failed setup the host exits once it has
    // reported it.
    if (!answer(fd, rc, std::string()) || rc != 0) {
        _exit(1);
    }
    std::vector<char> buf(kMaxMessage);
    for (;;) {
        // While churning, a zero-timeout poll finds no request and makes one more write, so
        // requests still interleave with the writes.
        if (st.churning) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 0) == 0) {
                churnOnce(st);
                continue;
            }
        }
        ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A closed socket (0), any error other than EINTR, or a message shorter than a Request
        // ends the host.
        if (n < static_cast<ssize_t>(sizeof(Request))) {
            _exit(0);  // the test is gone
        }
        Request req;
        std::memcpy(&req, buf.data(), sizeof req);
        std::string payload(buf.data() + sizeof req, static_cast<size_t>(n) - sizeof req);
        std::string out;
        // An op with no row in kHandlers answers -ENOSYS.
        int status = -ENOSYS;
        for (HandlerRow const& row : kHandlers) {
            if (row.op == req.op) {
                status = row.handler(st, req, payload, out);
                break;
            }
        }
        if (!answer(fd, status, out)) {
            _exit(0);
        }
    }
}

// Waits for one message of the host process; false after `ms` or when the
// host is gone.
bool receive(int fd, int ms, std::string& msg) {
    // An interrupted poll is retried with the full timeout again.
    pollfd p{fd, POLLIN, 0};
    int r;
    do {
        r = ::poll(&p, 1, ms);
    } while (r < 0 && errno == EINTR);
    if (r != 1) {
        return false;
    }
    std::vector<char> buf(kMaxMessage);
    ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
    // A message without its 4-byte status, including 0 on close, counts as no answer.
    if (n < 4) {
        return false;
    }
    msg.assign(buf.data(), static_cast<size_t>(n));
    return true;
}

// Zeroed so that argument fields a method does not set reach the host as 0.
Request request(SimNimboHost::Op op, uint16_t devid, uint16_t id = 0, uint16_t version = 0) {
    Request r;
    std::memset(&r, 0, sizeof r);
    r.op = op;
    r.devid = devid;
    r.id = id;
    r.version = version;
    return r;
}

}  // namespace

// The first area is 0x10000 bytes at 0xfe000000. Its first segment is at 0x100 and its second at
// 0x8000, sized to end with the area once its header is added. The second area is 0x1000 bytes at
// 0xfe100000 with one 64-byte segment.
std::vector<NimboAreaSpec> SimNimboHost::defaultAreas() {
    return {
        {kCfgDevid, 0, 2, 0, 0xfe000000u, 0x10000u,
         {{kCfgSeg, kVersion, 0x100, 0x7E00}, {kVlanSeg, kVersion, 0x8000, 0x8000 - NIMBO_SHM_SEGHDR_SIZE}}},
        {kWdgDevid, 0, 3, 0, 0xfe100000u, 0x1000u, {{kWdgSeg, kVersion, 0x100, 64}}},
    };
}

SimNimboHost::SimNimboHost(std::string const& memPath, std::vector<NimboAreaSpec> areas) : m_areas(std::move(areas)) {
    uint64_t need = 0;
    for (NimboAreaSpec const& a : m_areas) {
        // The file has to reach past the highest area end plus 0x10000. With the defaults that is
        // 0xfe100000 + 0x1000 + 0x10000 = 0xfe111000. A larger file is left as it is.
        uint64_t end = static_cast<uint64_t>(a.base) + a.size + 0x10000;
        need = end > need ? end : need;
    }
    std::error_code ec;
    // Errors are ignored here; a missing directory then makes open fail.
    std::filesystem::create_directories(std::filesystem::path(memPath).parent_path(), ec);
    int memFd = ::open(memPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    struct stat sb;
    bool sized = memFd >= 0 && fstat(memFd, &sb) == 0 &&
                 (static_cast<uint64_t>(sb.st_size) >= need || ftruncate(memFd, static_cast<off_t>(need)) == 0);
    // The parent's descriptor is closed; the host reopens the file by its path.
    if (memFd >= 0) {
        ::close(memFd);
    }
    int sv[2];
    // Without a sized file or a socket pair, no host is forked and m_ready is not set here.
    if (!sized || ::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) {
        return;
    }
    pid_t parent = ::getpid();
    // Flushes stdio so that buffered output is not written twice by both processes.
    std::fflush(nullptr);
    m_pid = ::fork();
    if (m_pid == 0) {
        ::close(sv[0]);
        // runHost never returns, so the child never runs the parent's code below.
        runHost(sv[1], parent, memPath, m_areas);
    }
    ::close(sv[1]);
    if (m_pid < 0) {
        ::close(sv[0]);
        return;
    }
    m_fd = sv[0];
    std::string msg;
    // Ready only when the setup answer arrived in time with status 0.
    m_ready = receive(m_fd, kAnswerWaitMs, msg) && nimbo_shm_get32(msg.data()) == 0;
}

SimNimboHost::~SimNimboHost() {
    // SIGKILL, then waitpid so the host is reaped before the descriptor closes.
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

int SimNimboHost::call(Request const& req, std::string const& payload, std::string* out) {
    if (m_fd < 0) {
        return -ENOTCONN;
    }
    // Request and payload go in one message, so the host gets both with one recv.
    std::string msg(reinterpret_cast<char const*>(&req), sizeof req);
    msg += payload;
    if (::send(m_fd, msg.data(), msg.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(msg.size())) {
        return -EPIPE;
    }
    std::string reply;
    if (!receive(m_fd, kAnswerWaitMs, reply)) {
        return -ETIMEDOUT;
    }
    // Drops the 4-byte status, leaving only the handler's output.
    if (out != nullptr) {
        *out = reply.substr(4);
    }
    // Negative errno values survive the cast to uint32 and back, so -ENOENT from the host arrives
    // as -ENOENT.
    return static_cast<int>(nimbo_shm_get32(reply.data()));
}

int SimNimboHost::write(uint16_t devid, uint16_t id, std::string const& data, uint16_t version) {
    // The size travels as a 16-bit factor, so longer data is refused before sending.
    if (data.size() > UINT16_MAX) {
        return -EFBIG;
    }
    return writeFactors(devid, id, data, static_cast<uint16_t>(data.size()), 1, version);
}

int SimNimboHost::writeFactors(uint16_t devid, uint16_t id, std::string const& data, uint16_t factor1,
                               uint16_t factor2, uint16_t version) {
    // The library reads factor1 x factor2 bytes; never past what was sent.
    if (static_cast<size_t>(factor1) * factor2 > data.size()) {
        return -EINVAL;
    }
    Request r = request(kWrite, devid, id, version);
    r.arg16a = factor1;
    r.arg16b = factor2;
    return call(r, data);
}

std::string SimNimboHost::read(uint16_t devid, uint16_t id, int* status, uint16_t version) {
    std::string out;
    int rc = call(request(kRead, devid, id, version), std::string(), &out);
    if (status != nullptr) {
        *status = rc;
    }
    // On failure the data is empty; the status pointer tells an empty segment apart from an error.
    return rc == 0 ? out : std::string();
}

NimboSegHeader SimNimboHost::header(uint16_t devid, uint16_t id, uint16_t version) {
    std::string raw;
    NimboSegHeader h;
    // A failed call or a short header leaves h default-constructed.
    if (call(request(kHeader, devid, id, version), std::string(), &raw) != 0 || raw.size() != NIMBO_SHM_SEGHDR_SIZE) {
        return h;
    }
    // The status is read as 16 bits at NIMBO_SHM_SEG_STATUS.
    h.status = nimbo_shm_get16(raw.data() + NIMBO_SHM_SEG_STATUS);
    h.factor1 = nimbo_shm_get16(raw.data() + NIMBO_SHM_SEG_FACTOR1);
    h.factor2 = nimbo_shm_get16(raw.data() + NIMBO_SHM_SEG_FACTOR2);
    h.stamp.secs = nimbo_shm_get64(raw.data() + NIMBO_SHM_SEG_SECS);
    h.stamp.usecs = nimbo_shm_get32(raw.data() + NIMBO_SHM_SEG_USECS);
    return h;
}

int SimNimboHost::tornWrite(uint16_t devid, uint16_t id, std::string const& data, uint16_t version) {
    return call(request(kTorn, devid, id, version), data);
}

int SimNimboHost::replayWrite(uint16_t devid, uint16_t id, std::string const& data, uint16_t version) {
    if (data.size() > UINT16_MAX) {
        return -EFBIG;
    }
    // The host casts the payload size to 16 bits, hence the same limit as write.
    return call(request(kReplay, devid, id, version), data);
}

int SimNimboHost::drop(uint16_t devid, uint16_t id, uint16_t version) {
    return call(request(kDrop, devid, id, version));
}

int SimNimboHost::setVersion(uint16_t devid, uint16_t id, uint16_t newVersion, uint16_t version) {
    Request r = request(kSetVersion, devid, id, version);
    r.arg16a = newVersion;
    return call(r);
}

int SimNimboHost::putEntry(uint16_t devid, unsigned index, nimbo_shm_entry_t const& entry) {
    unsigned char raw[NIMBO_SHM_ENTRY_SIZE] = {};
    // Each field goes to its offset in the raw table entry, in the layout doPutEntry copies into
    // the table.
    nimbo_shm_put16(raw + NIMBO_SHM_ENT_FLAGS, entry.flags);
    nimbo_shm_put16(raw + NIMBO_SHM_ENT_ID, entry.id);
    nimbo_shm_put16(raw + NIMBO_SHM_ENT_VERSION, entry.version);
    nimbo_shm_put32(raw + NIMBO_SHM_ENT_SIZE, entry.size);
    nimbo_shm_put32(raw + NIMBO_SHM_ENT_OFFSET, entry.offset);
    Request r = request(kPutEntry, devid);
    r.arg32a = index;
    return call(r, std::string(reinterpret_cast<char*>(raw), sizeof raw));
}

int SimNimboHost::setCount(uint16_t devid, uint16_t count) {
    Request r = request(kSetCount, devid);
    r.arg16a = count;
    return call(r);
}

int SimNimboHost::poke(uint16_t devid, uint32_t offset, std::string const& bytes) {
    Request r = request(kPoke, devid);
    r.arg32a = offset;
    return call(r, bytes);
}

std::string SimNimboHost::peek(uint16_t devid, uint32_t offset, uint32_t length) {
    Request r = request(kPeek, devid);
    r.arg32a = offset;
    r.arg32b = length;
    std::string out;
    return call(r, std::string(), &out) == 0 ? out : std::string();
}

int SimNimboHost::churn(uint16_t devid, uint16_t id, std::vector<std::string> const& patterns, uint16_t version) {
    std::string payload;
    for (std::string const& p : patterns) {
        // Length-prefixed framing that doChurn parses back into the pattern list.
        payload += u32le(static_cast<uint32_t>(p.size())) + p;
    }
    return call(request(kChurn, devid, id, version), payload);
}

long SimNimboHost::stopChurn() {
    std::string out;
    // The devid is not used by the stop handler. -1 stands for a failed call or an answer that is
    // not exactly 4 bytes.
    if (call(request(kStopChurn, 0), std::string(), &out) != 0 || out.size() != 4) {
        return -1;
    }
    return static_cast<long>(nimbo_shm_get32(out.data()));
}

}  // namespace HalSim

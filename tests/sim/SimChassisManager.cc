/*
 * Runs a scripted responder for the chassis manager's components. start() launches run() on its
 * own thread, which opens one terminal per component and reports readiness through m_cv. Each pass
 * of run() polls the terminals and turns every received message into a SimRequest via serve().
 * serve() records the request under m_mutex, picks an answer (one-time queue first, then the
 * standing reply) and queues the built messages in m_pending with a due time; run() sends them
 * once due. Tests script answers with setReply/pushReply and read requests with
 * requests()/waitForRequests(), which waits on the same m_cv as start(); stop() sets m_stop and
 * joins.
 */
#include "SimChassisManager.h"

#include "RunningThread.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <set>

namespace HalSim {

namespace {

// The operation and request-identifier sub-elements are read off every request and kept out of its
// args; the reply identifier and status sub-elements are written into answers.
constexpr TesslTag_ kOpTag = 42;
constexpr TesslTag_ kRequestIdTag = 40;
constexpr TesslTag_ kReplyIdTag = 41;
constexpr TesslTag_ kStatusTag = 201;
// OR'd into the answer's operation code unless withoutReplyBit is set: a request for op 38 is
// answered with op 0x8026.
constexpr unsigned int kReplyBit = 0x8000;

// The request sub-elements that carry texts, and those that carry
// sub-elements of their own; everything else is a uint.
const std::set<TesslTag_> kTextTags = {54, 56, 62, 76, 85, 89, 95, 100, 107, 150, 167, 171, 311};
const std::set<TesslTag_> kComplexTags = {250, 251};

// Classifies a sub-element by its tag alone: text tags yield a string, left empty when getValue
// fails or gives null; complex tags recurse into their sub-elements in order; any other tag is
// read as an unsigned value.
SimArg readArg(SP_TesslElement_ const& sp_element) {
    SimArg arg;
    arg.tag = sp_element->getTag();
    if (kTextTags.count(arg.tag) != 0) {
        arg.kind = SimArg::TEXT;
        const Utf8Char_* p_text = nullptr;
        if (sp_element->getValue(p_text) && p_text != nullptr) {
            arg.text = p_text;
        }
    } else if (kComplexTags.count(arg.tag) != 0) {
        arg.kind = SimArg::COMPLEX;
        if (sp_element->querySubelements(TESSLTAG_ANY)) {
            for (SP_TesslElement_ sp = sp_element->getNextSubelement(); sp;
                 sp = sp_element->getNextSubelement()) {
                arg.children.push_back(readArg(sp));
            }
            // The query is ended only when querySubelements opened one.
            sp_element->endQuerySubelements();
        }
    } else {
        sp_element->getValue(arg.u);
    }
    return arg;
}

}  // namespace

bool SimRequest::has(TesslTag_ t) const {
    return std::any_of(args.begin(), args.end(), [t](SimArg const& a) { return a.tag == t; });
}

// The first matching arg wins; a missing tag gives 0, which looks the same as a sent 0, so use
// has() to tell them apart.
unsigned int SimRequest::u(TesslTag_ t) const {
    for (SimArg const& a : args) {
        if (a.tag == t) {
            return a.u;
        }
    }
    return 0;
}

// A missing tag gives an empty string, the same as a sent empty text.
std::string SimRequest::text(TesslTag_ t) const {
    for (SimArg const& a : args) {
        if (a.tag == t) {
            return a.text;
        }
    }
    return std::string();
}

std::vector<SimArg> SimRequest::all(TesslTag_ t) const {
    std::vector<SimArg> out;
    for (SimArg const& a : args) {
        if (a.tag == t) {
            out.push_back(a);
        }
    }
    return out;
}

// Collapses adjacent repeats only: tags [5, 5, 7] give [5, 7], but a tag that recurs after a
// different one is listed again.
std::vector<TesslTag_> SimRequest::tags() const {
    std::vector<TesslTag_> out;
    for (SimArg const& a : args) {
        if (out.empty() || out.back() != a.tag) {
            out.push_back(a.tag);
        }
    }
    return out;
}

// Builds an answer carrying the platform's fields under their tags plus fixed values for the other
// tags; status keeps SimReply's default of 0.
SimReply openReply(SimPlatform const& p) {
    SimReply r;
    r.set(94, p.stateFlags).set(58, p.typeWord).set(127, p.maxSlot).set(92, p.zivo);
    r.setText(54, p.hostComponent).setText(56, p.annunComponent).setText(95, p.zivoVersion);
    r.setText(85, "sim-85").set(97, 97).set(83, 0x12).set(84, 0x34).set(87, 87).set(77, 77);
    r.set(34, 0x134).set(35, 0x135).set(36, 0x136);
    return r;
}

SimChassisManager::SimChassisManager(std::string directoryPath, std::vector<std::string> components)
    : m_directoryPath(std::move(directoryPath)), m_components(std::move(components)) {}

SimChassisManager::~SimChassisManager() {
    stop();
}

std::string SimChassisManager::directoryText(std::string const& socketDir,
                                             std::vector<std::string> const& components) {
    std::string out;
    for (std::string const& c : components) {
        out += "local://" + socketDir + "/" + c + ".sock " + c + "\n";
    }
    return out;
}

// A call while the thread runs only reports the current readiness, without waiting. The flags are
// reset before the thread starts so that state left by an earlier run cannot satisfy the wait. The
// result is false on a timeout and also when run() reports a failed open.
bool SimChassisManager::start(std::chrono::milliseconds limit) {
    if (m_thread.joinable()) {
        return m_ready;
    }
    m_stop = false;
    m_ready = false;
    m_failed = false;
    m_thread = HalSim::runningThread([this] { run(); });
    std::unique_lock<std::mutex> lk(m_mutex);
    m_cv.wait_for(lk, limit, [this] { return m_ready || m_failed; });
    return m_ready;
}

// run() checks m_stop only at the top of each pass, so the join waits for the current poll and
// message handling to finish and for the terminals to close. Without a running thread, only the
// flag is set.
void SimChassisManager::stop() {
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        m_stop = true;
    }
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void SimChassisManager::setReply(unsigned int op, SimReply reply) {
    std::lock_guard<std::mutex> lk(m_mutex);
    m_standing[op] = std::move(reply);
}

void SimChassisManager::pushReply(unsigned int op, SimReply reply) {
    std::lock_guard<std::mutex> lk(m_mutex);
    m_once[op].push_back(std::move(reply));
}

std::vector<SimRequest> SimChassisManager::requests() {
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_requests;
}

void SimChassisManager::clearRequests() {
    std::lock_guard<std::mutex> lk(m_mutex);
    m_requests.clear();
}

bool SimChassisManager::waitForRequests(size_t count, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lk(m_mutex);
    return m_cv.wait_for(lk, limit, [&] { return m_requests.size() >= count; });
}

// One-time answers are used in push order before the standing one. With neither, a default
// SimReply answers: status 0, no other content and no faults.
SimReply SimChassisManager::replyFor(unsigned int op) {
    std::lock_guard<std::mutex> lk(m_mutex);
    auto once = m_once.find(op);
    if (once != m_once.end() && !once->second.empty()) {
        SimReply r = once->second.front();
        once->second.erase(once->second.begin());
        return r;
    }
    auto standing = m_standing.find(op);
    return standing != m_standing.end() ? standing->second : SimReply();
}

// Terminals are created on this thread because m_terminals belongs to it alone. Every component is
// tried even after one fails; when any fails, the serving loop is skipped and the terminals are
// closed again.
void SimChassisManager::run() {
    bool opened = true;
    for (std::string const& c : m_components) {
        m_terminals.emplace_back(new TesslTerminal_());
        opened = m_terminals.back()->open(c.c_str(), m_directoryPath.c_str()) && opened;
    }
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        m_ready = opened;
        m_failed = !opened;
    }
    m_cv.notify_all();
    std::vector<TesslTerminal_*> list;
    for (auto& t : m_terminals) {
        list.push_back(t.get());
    }
    while (opened) {
        {
            std::lock_guard<std::mutex> lk(m_mutex);
            if (m_stop) {
                break;
            }
        }
        // The poll result is not used: receiveMessage is tried on every terminal afterwards
        // anyway.
        TesslTerminal_::pollFd(nullptr, 0, 5, list.data(), static_cast<unsigned int>(list.size()));
        for (size_t i = 0; i < m_terminals.size(); ++i) {
            for (;;) {
                SP_HalMessage_ sp_message;
                if (!m_terminals[i]->receiveMessage(sp_message) || sp_message.isNull()) {
                    break;
                }
                serve(i, sp_message);
            }
        }
        auto now = std::chrono::steady_clock::now();
        // Due entries are sent in queue order and erased in place, so i advances only past entries
        // that are not yet due. A stray or wrong-identifier message queued before the real reply
        // with the same due time therefore goes out first.
        for (size_t i = 0; i < m_pending.size();) {
            if (m_pending[i].due > now) {
                ++i;
                continue;
            }
            Pending p = m_pending[i];
            m_pending.erase(m_pending.begin() + static_cast<std::ptrdiff_t>(i));
            if (p.disconnect) {
                // A reply delay also delays the drop, since the disconnect runs only when its
                // entry is due.
                dropStreamsMidBlock(p.terminal);
            } else {
                m_terminals[p.terminal]->sendMessage(p.message);
            }
        }
    }
    // Torn down hard: nothing pending is sent.
    m_pending.clear();
    for (auto& t : m_terminals) {
        t->close();
    }
    m_terminals.clear();
}

// A message without a payload is neither recorded nor answered. Each request is recorded before
// its answer is chosen, so waitForRequests can return before the answer is queued; silent requests
// are recorded too.
void SimChassisManager::serve(size_t terminal, SP_HalMessage_ const& sp_message) {
    SP_TesslElement_ sp_element = sp_message->getPayload();
    if (sp_element.isNull()) {
        return;
    }
    SimRequest request;
    request.component = m_components[terminal];
    request.source = sp_message->getSource();
    request.tag = sp_element->getTag();
    sp_element->getSubElementValue(kOpTag, request.op);
    sp_element->getSubElementValue(kRequestIdTag, request.id);
    if (sp_element->querySubelements(TESSLTAG_ANY)) {
        for (SP_TesslElement_ sp = sp_element->getNextSubelement(); sp;
             sp = sp_element->getNextSubelement()) {
            if (sp->getTag() != kOpTag && sp->getTag() != kRequestIdTag) {
                request.args.push_back(readArg(sp));
            }
        }
        sp_element->endQuerySubelements();
    }
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        m_requests.push_back(request);
    }
    m_cv.notify_all();

    SimReply reply = replyFor(request.op);
    if (reply.silent) {
        return;
    }
    // Every message for one request shares this due time, and that keeps their queue order when
    // they are sent.
    auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(reply.delayMs);
    if (reply.disconnectMidBlock) {
        // A disconnect replaces the answer: no reply message is queued with it.
        m_pending.push_back({due, terminal, SP_HalMessage_(), true});
        return;
    }
    if (reply.strayFirst) {
        SP_HalMessage_ sp_stray;
        m_terminals[terminal]->createMessage(sp_stray);
        // The stray message uses tag 777 and op 999 with the reply bit, yet carries the request's
        // own identifier.
        SP_TesslElement_ sp_body = sp_stray->createElement(777);
        sp_body->setSubElementValue(kOpTag, 999u | kReplyBit);
        sp_body->setSubElementValue(kReplyIdTag, request.id);
        sp_stray->setPayload(sp_body);
        sp_stray->setDestination(request.source.c_str());
        m_pending.push_back({due, terminal, sp_stray, false});
    }
    if (reply.wrongIdFirst) {
        // The same content under identifier id + 1000 (for example 1007 for request 7), queued
        // ahead of the correct reply.
        m_pending.push_back({due, terminal, buildReply(terminal, request, reply, request.id + 1000), false});
    }
    m_pending.push_back({due, terminal, buildReply(terminal, request, reply, request.id), false});
}

// Echoes the request's element tag and operation. Uint values are written first, then texts, each
// in ascending tag order from its map, and then each entry as a complex sub-element in insertion
// order.
SP_HalMessage_ SimChassisManager::buildReply(size_t terminal, SimRequest const& request,
                                             SimReply const& reply, unsigned int replyId) {
    SP_HalMessage_ sp_message;
    m_terminals[terminal]->createMessage(sp_message);
    SP_TesslElement_ sp_body = sp_message->createElement(request.tag);
    sp_body->setSubElementValue(kOpTag, reply.withoutReplyBit ? request.op : (request.op | kReplyBit));
    if (!reply.withoutReplyId) {
        sp_body->setSubElementValue(kReplyIdTag, replyId);
    }
    // An empty optional omits sub-element 201 entirely, while the default carries status 0.
    if (reply.status) {
        sp_body->setSubElementValue(kStatusTag, *reply.status);
    }
    for (auto const& u : reply.uints) {
        sp_body->setSubElementValue(u.first, u.second);
    }
    for (auto const& t : reply.texts) {
        sp_body->setSubElementValue(t.first, t.second.c_str());
    }
    for (auto const& e : reply.entries) {
        SP_TesslElement_ sp_entry = sp_message->createElement(e.first);
        for (auto const& u : e.second) {
            sp_entry->setSubElementValue(u.first, u.second);
        }
        sp_body->addSubelements(sp_entry);
    }
    sp_message->setPayload(sp_body);
    sp_message->setDestination(request.source.c_str());
    return sp_message;
}

// Works on the terminal's raw sockets. It skips listening sockets and any whose state cannot be
// queried, writes a truncated block to each connected socket and shuts that socket down both ways,
// so the peer is left holding an incomplete message.
void SimChassisManager::dropStreamsMidBlock(size_t terminal) {
    pollfd fds[64];
    // count goes in as the array's capacity; the loop then uses it as the number of entries.
    unsigned int count = 64;
    if (!m_terminals[terminal]->fillPollFdArray(fds, count)) {
        return;
    }
    // A message block header announcing 200 bytes, and 10 of them.
    const unsigned char partial[] = {0, 2, 0, 200, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    for (unsigned int i = 0; i < count; ++i) {
        int listening = 0;
        socklen_t len = sizeof(listening);
        if (::getsockopt(fds[i].fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &len) != 0 || listening != 0) {
            continue;
        }
        // MSG_NOSIGNAL stops a closed peer from raising SIGPIPE. The result is ignored because the
        // socket is shut down straight afterwards.
        ssize_t ignored = ::send(fds[i].fd, partial, sizeof(partial), MSG_NOSIGNAL);
        (void)ignored;
        ::shutdown(fds[i].fd, SHUT_RDWR);
    }
}

}  // namespace HalSim

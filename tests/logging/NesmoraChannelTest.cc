// Delivery to the collectors on the loopback network, inside a private
// network namespace so that the fixed collector ports belong to the test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "../sim/LoopbackCollectors.h"
#include "NesmoraEvent.h"

using HalSim::TcpCollector;
using HalSim::UdpCollector;
using NesmoraTest::Event;
using NesmoraTest::FixedClock;

namespace {

// Collects mismatches inside the child, where gtest cannot report.
struct Checks {
    // Each failed check adds one block here. The body returns this text, so an empty string means
    // every check passed, which is what runInNamespace expects.
    std::string failures;
    // The report shows only the first 300 characters of each side, which keeps a mismatch on the
    // 100000-byte records readable. The comparison still uses the full strings.
    void equal(std::string const& what, std::string const& got, std::string const& want) {
        if (got != want) {
            failures += what + ":\n  got:  " + got.substr(0, 300) + "\n  want: " + want.substr(0, 300) + "\n";
        }
    }
    // Only the label is recorded, so any detail, such as the line that arrived, has to be part of
    // the label.
    void truth(std::string const& what, bool ok) {
        if (!ok) {
            failures += what + "\n";
        }
    }
};

// Appends a record to the pool, prepares it in place and returns its address; the result of
// prepare is not checked. The address stays valid only while the vector does not reallocate, and
// later settings pass it as via.
nesmora_dest_t* make(std::vector<nesmora_dest_t>& pool, nesmora_dest_settings_t const& s) {
    pool.emplace_back();
    nesmora_dest_prepare(&pool.back(), &s);
    return &pool.back();
}

// Runs the body through HalSim::runInPrivateNetwork and turns the outcome into gtest results: a
// refused namespace skips the test, otherwise the body's text must be empty.
void runInNamespace(std::function<std::string()> const& body) {
    HalSim::NetnsResult r = HalSim::runInPrivateNetwork(body);
    if (r.refused) {
        // GTEST_SKIP returns from this helper, so the empty-text expectation below is not reached
        // in the refused case.
        GTEST_SKIP() << "no private network namespace here (" << r.text << "); collector tests skipped";
    }
    EXPECT_EQ(r.text, "");
}

// The expected syslog and file-log lines embed the process id in this decimal form.
std::string pidText() {
    return std::to_string(getpid());
}

// Kernel thread id from the raw gettid syscall. It is called on the same thread that later calls
// nesmora_dest_log, so it matches the id in the file-log header.
std::string tidText() {
    return std::to_string(static_cast<long>(syscall(SYS_gettid)));
}

}  // namespace

// Builds one destination of each type and routes the relayed ones through the two
// high-speed-logging records. Every delivered byte is compared with a hand-written line, and
// FixedClock pins the timestamps those lines contain.
TEST(NesmoraChannels, EachFormatReachesItsCollectorByteForByte) {
    runInNamespace([] {
        Checks c;
        FixedClock clock;
        UdpCollector syslogd("127.0.0.1", 514);
        TcpCollector filelogd("127.0.0.1", 6889);
        // As the expectations show, everything the relay receives starts with U or T and the pool
        // name, which tells the UDP and TCP high-speed-logging paths apart.
        UdpCollector relay("127.1.1.254", 60911);
        // A collector that could not start ends the body early, and its error text becomes the
        // failure the outer expectation reports.
        if (!syslogd.ok() || !filelogd.ok() || !relay.ok()) {
            return "collectors: " + syslogd.error() + filelogd.error() + relay.error();
        }

        std::vector<nesmora_dest_t> pool;
        // Sixteen is more than the eight records made below, so no emplace_back reallocates. The
        // via pointers and the returned pointers therefore stay valid.
        pool.reserve(16);  // records refer to each other
        nesmora_dest_settings_t s{};
        s.type = NESMORA_DEST_LOCAL_SYSLOG;
        s.priority = "<134>";
        s.program = "prog";
        s.format = NESMORA_SYSLOG_RFC5424;
        nesmora_dest_t* rfc = make(pool, s);
        // Only the format changes here, so trad shares its priority and program with rfc.
        s.format = NESMORA_SYSLOG_TRADITIONAL;
        nesmora_dest_t* trad = make(pool, s);
        // Resetting s clears priority, program and format so they do not carry into the next
        // destination type.
        s = {};
        s.type = NESMORA_DEST_FILELOG;
        nesmora_dest_t* filelog = make(pool, s);
        s = {};
        s.type = NESMORA_DEST_HSL;
        s.pool = "/Common/pool-u";
        s.protocol = NESMORA_TRANSPORT_UDP;
        nesmora_dest_t* hslUdp = make(pool, s);
        s.pool = "/Common/pool-t";
        s.protocol = NESMORA_TRANSPORT_TCP;
        nesmora_dest_t* hslTcp = make(pool, s);
        s = {};
        s.type = NESMORA_DEST_REMOTE_SYSLOG;
        s.format = NESMORA_SYSLOG_TRADITIONAL;
        s.priority = "<134>";
        s.program = "prog";
        // Remote syslog sends through hslUdp, so its line must arrive behind the UDP pool prefix.
        s.via = hslUdp;
        nesmora_dest_t* remote = make(pool, s);
        s = {};
        s.type = NESMORA_DEST_SPLUNK;
        s.via = hslTcp;
        nesmora_dest_t* splunk = make(pool, s);
        s.type = NESMORA_DEST_CEF;
        s.via = hslUdp;
        nesmora_dest_t* cef = make(pool, s);
        // Every record, in creation order, must initialise and report idle before any event is
        // logged.
        for (nesmora_dest_t& d : pool) {
            c.truth("init " + std::to_string(d.type), nesmora_dest_init(&d));
            c.truth("not busy " + std::to_string(d.type), !nesmora_dest_busy(&d));
        }

        // One event carries the keys that all the formats share. The template number 5 matters
        // only to CEF, and the message text only to the formats that print it.
        Event e;
        e.set(NESMORA_KEY_TALVO_HOSTNAME, "host-a")
            .set(NESMORA_KEY_NESMORA_MSGNO, "0100002a:3:")
            .set(NESMORA_KEY_SYSLOG_DAEMON, "kelvor")
            .set(NESMORA_KEY_ACTION, "drop \"now\"")
            .set(NESMORA_KEY_SOURCE_IP, "2001:db8::7")
            .set(NESMORA_KEY_DEVICE_VENDOR, "Acme")
            .cef(5)
            .message("link down");
        // The record points into e, so e must outlive every log call that uses r.
        const nesmora_record_t r = e.record();
        const std::string pid = pidText();

        // Each log is followed directly by its receive, so every datagram is matched with the
        // destination that sent it.
        c.truth("rfc log", nesmora_dest_log(rfc, &r));
        // The structured-data pairs follow a fixed key order rather than the order set() was
        // called in. The quotes inside the action value come out backslash-escaped.
        c.equal(
            "RFC 5424 line", syslogd.receive(),
            "<134>1 2023-11-14T22:13:20+0000 host-a kelvor " + pid +
                " 0100002a:3: [Norv@32473 action=\"drop \\\"now\\\"\" hostname=\"host-a\" "
                "device_vendor=\"Acme\" nesmora_msgno=\"0100002a:3:\" source_ip=\"2001:db8::7\"] link down");
        // The traditional line is kept because the remote syslog destination must send exactly
        // this text behind its relay prefix.
        const std::string tradLine = "<134>Nov 14 22:13:20 host-a kelvor[" + pid + "]: 0100002a:3: link down";
        c.truth("traditional log", nesmora_dest_log(trad, &r));
        c.equal("traditional line", syslogd.receive(), tradLine);

        // The same event is logged twice, and the destination numbers its records, so the lines
        // carry sequence 0 and then 1. Both logs happen before the collector accepts the
        // connection and reads.
        c.truth("file log", nesmora_dest_log(filelog, &r) && nesmora_dest_log(filelog, &r));
        c.truth("file-log connection", filelogd.acceptConn());
        const std::string fileTail =
            "0100002a:3:\t0\t\taction=drop \\\"now\\\";hostname=host-a;device_vendor=Acme;"
            "nesmora_msgno=0100002a:3:;source_ip=2001:db8::7;";
        // The header is the fixed clock's epoch seconds, then the pid, then the thread id of the
        // logging thread.
        const std::string fileHead = "1700000000\t" + pid + "\t" + tidText() + "\t";
        c.equal("file-log record 0", filelogd.readLine(), fileHead + "0\t" + fileTail);
        c.equal("file-log record 1", filelogd.readLine(), fileHead + "1\t" + fileTail);

        c.truth("hsl udp log", nesmora_dest_log(hslUdp, &r));
        // The UDP payload has no trailing newline, while the TCP payload below ends with one.
        c.equal("hsl udp", relay.receive(), "U/Common/pool-u link down");
        c.truth("hsl tcp log", nesmora_dest_log(hslTcp, &r));
        c.equal("hsl tcp", relay.receive(), "T/Common/pool-t link down\n");
        c.truth("remote syslog log", nesmora_dest_log(remote, &r));
        c.equal("remote syslog", relay.receive(), "U/Common/pool-u " + tradLine);
        c.truth("key/value log", nesmora_dest_log(splunk, &r));
        // Key/value text is comma-separated name="value" pairs with escaped quotes. Neither the
        // message text nor the daemon key appears.
        c.equal("key/value", relay.receive(),
                "T/Common/pool-t action=\"drop \\\"now\\\"\",hostname=\"host-a\",device_vendor=\"Acme\","
                "nesmora_msgno=\"0100002a:3:\",source_ip=\"2001:db8::7\"\n");
        c.truth("cef log", nesmora_dest_log(cef, &r));
        // Template 5 emits every field of its layout even when the field is empty. The IPv6 source
        // goes to c6a2 while src stays empty.
        c.equal(
            "cef", relay.receive(),
            "U/Common/pool-u CEF:0|Acme|||0100002a:3:|||dvchost=host-a dvc= rt= act=drop \\\"now\\\" proto= "
            "cs1= cs1Label=virtual_name cs2= cs2Label=threat_name src= spt= dst= dpt= cs3= cs3Label=vlan "
            "cn1= cn1Label=route_domain c6a2=2001:db8::7 c6a2Label=source_address c6a3= "
            "c6a3Label=destination_address");

        // With the bypass key the key/value destination passes the text on.
        e.set(NESMORA_KEY_NESMORA_SPLUNK_BYPASS, "1");
        // The record is rebuilt after the bypass key is set, so the getter for that key is in
        // place for this log.
        const nesmora_record_t bypass = e.record();
        c.truth("bypass log", nesmora_dest_log(splunk, &bypass));
        c.equal("bypass", relay.receive(), "T/Common/pool-t link down\n");

        // A text too large for one datagram is refused without blocking the
        // channel for the events after it.
        Event huge;
        // 70000 bytes exceed what a single UDP datagram can carry.
        huge.message(std::string(70000, 'h'));
        const nesmora_record_t hugeRecord = huge.record();
        c.truth("over-long datagram refused", !nesmora_dest_log(hslUdp, &hugeRecord));
        // Both this destination and the whole HSL channel must report free afterwards.
        c.truth("channel free after it",
                !nesmora_dest_busy(hslUdp) && nesmora_local_accepting(NESMORA_CHANNEL_HSL));
        c.truth("next event", nesmora_dest_log(hslUdp, &r));
        c.equal("next event bytes", relay.receive(), "U/Common/pool-u link down");

        // Terminates from last to first, so the relayed destinations end before the HSL records
        // they point to.
        for (auto it = pool.rbegin(); it != pool.rend(); ++it) {
            nesmora_dest_term(&*it);
        }
        // After term, the UDP HSL record must have dropped its handle and cleared its initialised
        // flag.
        c.truth("hsl handle closed", hslUdp->u.hsl.handle == nullptr && !hslUdp->initialised);
        return c.failures;
    });
}

// Logs one event, then closes the collector. Busy must turn true and log must refuse while the
// collector is gone. Once it listens again, the next event must arrive with nothing left over from
// the refused attempt.
TEST(NesmoraChannels, ClosedFileLogCollectorMakesTheDestinationBusyWithoutLosingEvents) {
    runInNamespace([] {
        Checks c;
        FixedClock clock;
        auto collector = std::make_unique<TcpCollector>("127.0.0.1", 6889);
        if (!collector->ok()) {
            return "collector: " + collector->error();
        }
        nesmora_dest_t filelog{};
        nesmora_dest_settings_t s{};
        s.type = NESMORA_DEST_FILELOG;
        nesmora_dest_prepare(&filelog, &s);
        c.truth("init", nesmora_dest_init(&filelog));

        // The two events differ only in their session id, so their lines can be told apart.
        auto event = [](Event& e, std::string const& id) { e.set(NESMORA_KEY_SESSION_ID, id); };
        Event first, second;
        event(first, "first");
        event(second, "second");
        const nesmora_record_t r1 = first.record();
        const nesmora_record_t r2 = second.record();

        c.truth("not busy while the collector listens", !nesmora_dest_busy(&filelog));
        c.truth("first delivered", nesmora_dest_log(&filelog, &r1));
        c.truth("accepted", collector->acceptConn());
        const std::string line1 = collector->readLine();
        // The session id is searched inside the line rather than comparing the whole line, because
        // the header varies with pid and thread.
        c.truth("first record: " + line1, line1.find("\tfirst\t\tsession_id=first;") != std::string::npos);

        // The collector goes away: the destination reports busy, so the
        // publisher falls back before anything is written into the dead
        // connection.
        collector->closeAll();
        // No log call has failed yet at this point, so busy has to notice the closed peer by
        // itself.
        c.truth("busy once the collector is gone", nesmora_dest_busy(&filelog));
        c.truth("no delivery without a collector", !nesmora_dest_log(&filelog, &r2));
        // A refused log must not clear the busy state.
        c.truth("still busy", nesmora_dest_busy(&filelog));

        // Back again: the channel reconnects and the next event arrives alone.
        c.truth("collector back", collector->listen());
        // Busy turns false again once the collector listens, before any new log call.
        c.truth("not busy again", !nesmora_dest_busy(&filelog));
        c.truth("second delivered", nesmora_dest_log(&filelog, &r2));
        c.truth("accepted again", collector->acceptConn());
        const std::string line2 = collector->readLine();
        c.truth("second record: " + line2, line2.find("\tsecond\t\tsession_id=second;") != std::string::npos);
        // The <nothing> marker from readLine means no further line came, so the refused r2 was
        // neither queued nor sent a second time.
        c.equal("nothing else", collector->readLine(100), "<nothing>");
        nesmora_dest_term(&filelog);
        return c.failures;
    });
}

// Fills the connection with 100000-byte records while the collector reads nothing, until busy
// turns true. Then it reads everything back and checks that every record arrived complete and in
// order.
TEST(NesmoraChannels, SlowFileLogCollectorHoldsOnePendingRecordAndGetsEveryRecordWhole) {
    runInNamespace([] {
        Checks c;
        FixedClock clock;
        TcpCollector collector("127.0.0.1", 6889);
        if (!collector.ok()) {
            return "collector: " + collector.error();
        }
        nesmora_dest_t filelog{};
        nesmora_dest_settings_t s{};
        s.type = NESMORA_DEST_FILELOG;
        nesmora_dest_prepare(&filelog, &s);
        c.truth("init", nesmora_dest_init(&filelog));

        // The collector reads nothing until the destination turns busy.
        const std::string bulk(100000, 'x');
        std::vector<std::string> sent;
        // Asking whether it is busy also flushes what is pending, so the answer
        // that ended the loop is the one to check: a second question may find
        // that the kernel has made room meanwhile.
        bool busy = false;
        // The loop is bounded at 2000 records of 100000 bytes each, about 200 MB, in case busy
        // never turns true.
        for (int i = 0; i < 2000 && !(busy = nesmora_dest_busy(&filelog)); ++i) {
            Event e;
            e.set(NESMORA_KEY_SESSION_ID, std::to_string(i)).set(NESMORA_KEY_ACTION, bulk);
            const nesmora_record_t r = e.record();
            // While the destination is not busy, every log must succeed, including the one that
            // leaves a record only partly sent.
            if (!nesmora_dest_log(&filelog, &r)) {
                c.truth("log refused while not busy, record " + std::to_string(i), false);
                break;
            }
            sent.push_back(std::to_string(i));
        }
        c.truth("turned busy", busy);
        c.truth("accepted", collector.acceptConn());

        // Reading frees room; the pending record goes out on the next check.
        size_t got = 0;
        // The loop ends once every sent id has arrived, after 50 empty reads, or at the first
        // damaged record.
        for (int idle = 0; got < sent.size() && idle < 50;) {
            std::string line = collector.readLine(100);
            if (line == "<nothing>") {
                // The busy answer is ignored here; the call is made only for its flushing of the
                // pending record into the room the reads freed.
                nesmora_dest_busy(&filelog);
                ++idle;
                continue;
            }
            // Only the tail is compared, because the head holds the time, pid, thread and sequence
            // fields. In that tail action comes before session_id.
            const std::string want =
                "\t" + sent[got] + "\t\taction=" + bulk + ";session_id=" + sent[got] + ";";
            // A line shorter than the tail, or with a different tail, means a record was cut or
            // mixed with another.
            if (line.size() < want.size() ||
                line.compare(line.size() - want.size(), want.size(), want) != 0) {
                c.truth(
                    "record " + sent[got] + " arrived damaged (" + std::to_string(line.size()) + " bytes)",
                    false);
                break;
            }
            ++got;
        }
        c.equal("records received", std::to_string(got), std::to_string(sent.size()));
        // Once everything has been read, no record is pending, so busy must be false.
        c.truth("not busy after the collector caught up", !nesmora_dest_busy(&filelog));
        c.equal("nothing else", collector.readLine(100), "<nothing>");
        nesmora_dest_term(&filelog);
        return c.failures;
    });
}

// Three short-lived threads each open a local syslog and a file-log destination, log once and exit
// without calling term. The collector must then see each file-log connection close, and the
// process must end with as many open descriptors as it started with.
TEST(NesmoraChannels, ThreadsCloseTheirChannelsWhenTheyEnd) {
    runInNamespace([] {
        Checks c;
        UdpCollector syslogd("127.0.0.1", 514);
        TcpCollector filelogd("127.0.0.1", 6889);
        if (!syslogd.ok() || !filelogd.ok()) {
            return "collectors: " + syslogd.error() + filelogd.error();
        }
        // Counts the descriptors 0 to 1023 that fcntl F_GETFD accepts, which are the ones open in
        // that range.
        auto openFds = [] {
            int n = 0;
            for (int fd = 0; fd < 1024; ++fd) {
                n += fcntl(fd, F_GETFD) != -1 ? 1 : 0;
            }
            return n;
        };
        // The count is taken after the collectors are open, so only descriptors made by the
        // threads can change it.
        const int before = openFds();
        for (int round = 0; round < 3; ++round) {
            std::thread t([&c] {
                // These records live on the thread's stack and are never terminated, so closing
                // their channels depends on the thread ending.
                nesmora_dest_t sys{}, file{};
                nesmora_dest_settings_t s{};
                s.type = NESMORA_DEST_LOCAL_SYSLOG;
                s.format = NESMORA_SYSLOG_TRADITIONAL;
                nesmora_dest_prepare(&sys, &s);
                s.type = NESMORA_DEST_FILELOG;
                nesmora_dest_prepare(&file, &s);
                Event e;
                e.set(NESMORA_KEY_SESSION_ID, "t").message("from a thread");
                const nesmora_record_t r = e.record();
                // The && chain stops at the first failure, so a failed init skips logging and
                // shows up as a single failed check.
                c.truth("thread delivers", nesmora_dest_init(&sys) && nesmora_dest_init(&file) &&
                                               nesmora_dest_log(&sys, &r) && nesmora_dest_log(&file, &r));
            });
            // Joining first guarantees the thread has exited before the collector looks for the
            // closed connection.
            t.join();
            c.truth("syslog line from thread " + std::to_string(round),
                    syslogd.receive().find("from a thread") != std::string::npos);
            c.truth("file-log connection of thread " + std::to_string(round), filelogd.acceptConn());
            c.truth("file-log record of thread " + std::to_string(round),
                    filelogd.readLine().find("\tt\t") != std::string::npos);
            // <closed> must come right after the record, once the thread is gone.
            c.equal("connection closed with its thread", filelogd.readLine(), "<closed>");
        }
        // The accepted connection was opened after the first count, so it is closed before the
        // descriptors are counted again.
        filelogd.closeConn();
        c.equal("descriptors after the threads ended", std::to_string(openFds()), std::to_string(before));
        return c.failures;
    });
}

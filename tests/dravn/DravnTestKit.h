/*
 * Shared fixtures for the libdravnmsg tests. Msg wraps one message record: it zeroes the record,
 * wakes it, and puts it to sleep when the wrapper goes, so each test gets a fresh record that is
 * released once. Pair holds a connected Unix stream socket pair; tests write raw bytes into end 1
 * and hand end 0 to receive. everyKind builds one item of every kind the tree type offers. A
 * socket end closed early is marked -1 so the destructor skips it.
 */
#ifndef HAL_TESTS_DRAVN_DRAVNTESTKIT_H
#define HAL_TESTS_DRAVN_DRAVNTESTKIT_H

// What the tests of libdravnmsg share: a message record that sleeps when it
// goes, a connected socket pair, and the message of every item kind.

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "DravnTree.h"
#include "dravn/dravnmsg.h"

namespace DravnTest {

using HalSim::DravnItem;
using HalSim::DravnItems;

struct Msg {
    Msg() {
        // The record is cleared before wake, so wake starts from all zeros rather than leftover
        // stack contents.
        std::memset(&m, 0, sizeof m);
        dravnmsg_wake(&m);
    }
    ~Msg() { dravnmsg_sleep(&m); }
    // Copying is refused so that two wrappers can never sleep the same record.
    Msg(const Msg&) = delete;
    Msg& operator=(const Msg&) = delete;
    dravnmsg_t* p() { return &m; }
    dravnmsg_t m;
};

struct Pair {
    Pair() {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fd) != 0) {
            // On failure both ends are marked -1, which closeEnd skips.
            fd[0] = fd[1] = -1;
        }
    }
    ~Pair() {
        closeEnd(0);
        closeEnd(1);
    }
    void closeEnd(int i) {
        if (fd[i] >= 0) {
            ::close(fd[i]);
            fd[i] = -1;
        }
    }
    void write(const std::vector<uint8_t>& b) const {
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE. The count sent is ignored, so a
        // short or failed write shows only in what the reader gets.
        ssize_t n = ::send(fd[1], b.data(), b.size(), MSG_NOSIGNAL);
        (void)n;
    }
    int fd[2];
};

// One item of every kind, structures three deep, an array of 32-bit
// elements and one of structures.
inline DravnItems everyKind() {
    return {DravnItem::structure(
        2911, {DravnItem::byte(10, 0xfe), DravnItem::uword(11, 0xbeef), DravnItem::ulong(12, 0xdeadbeef),
               DravnItem::slong(13, -5), DravnItem::uquad(14, 0x0102030405060708ull), DravnItem::string(15, "eth1"),
               DravnItem::string(16, ""), DravnItem::tagItem(17, 2929),
               DravnItem::macItem(18, {{0x00, 0x1b, 0x21, 0xaa, 0xbb, 0xcc}}),
               DravnItem::ipItem(19, "10.1.1.5"), DravnItem::ipItem(20, "fe80::1%3"),
               DravnItem::structure(21, {DravnItem::structure(22, {DravnItem::ulong(23, 1)}),
                                         DravnItem::structure(24)}),
               DravnItem::ulongArray(25, 5, {1, 2, 0xffffffff}),
               DravnItem::array(26, 9149,
                                {DravnItem::structure(9149, {DravnItem::string(9150, "v10"),
                                                             DravnItem::uword(9151, 10)}),
                                 DravnItem::structure(9149, {DravnItem::string(9150, "v20"),
                                                             DravnItem::uword(9151, 20)})}),
               DravnItem::ulongArray(27, 5, {})})};
}

}  // namespace DravnTest

#endif

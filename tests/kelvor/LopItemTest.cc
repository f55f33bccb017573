// The items kept by the lights-out processor: password hashes, the DSS key
// and the default password, through the simulated LOP daemon and its SSH
// objects, and the files named with -f.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "GoldenFile.h"
#include "KelvorKit.h"
#include "SimLopSshObjects.h"
#include "tools/kelvor/LopItems.h"

namespace {

using Ssh = HalSim::SimLopSshObjects;

// Builds the 140-byte password record: "root" at offset 0 with zeros up to byte 16, the hash type
// at byte 16 and the hash from byte 17. That leaves 123 bytes for the hash, so a 123-byte hash
// fills the field with no zero after it.
std::vector<uint8_t> pwdRecordBytes(uint8_t type, const std::string& hash) {
    std::vector<uint8_t> r(140, 0);
    const std::string user = "root";
    std::copy(user.begin(), user.end(), r.begin());
    r[16] = type;
    std::copy(hash.begin(), hash.end(), r.begin() + 17);
    return r;
}

// A repeatable key pattern: byte i is (i * 7 + 3) cut to 8 bits, e.g. bytes 0, 1 and 37 are 3, 10
// and 6 (262 - 256). A chunk written at the wrong offset then no longer matches.
std::vector<uint8_t> keyBytes(std::size_t n) {
    std::vector<uint8_t> k(n);
    for (std::size_t i = 0; i < n; ++i) {
        k[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    return k;
}

// A chunk as the LOP keeps it: the total size, then the key bytes.
std::vector<uint8_t> chunkBytes(uint16_t total, const std::vector<uint8_t>& key, std::size_t from,
                                std::size_t n) {
    // Two size bytes, low byte first, then n key bytes from offset `from`. A total of 400 (0x190)
    // gives c[0] = 0x90 and c[1] = 0x01.
    std::vector<uint8_t> c(2 + n);
    c[0] = static_cast<uint8_t>(total & 0xff);
    c[1] = static_cast<uint8_t>(total >> 8);
    std::copy_n(key.begin() + static_cast<std::ptrdiff_t>(from), n, c.begin() + 2);
    return c;
}

std::string asText(const std::vector<uint8_t>& b) {
    // The key bytes as text, for writeFile and for comparing with readBack.
    return std::string(b.begin(), b.end());
}

// The LOP flavour on slot 2 with the SSH objects at the local LOP; the -f
// files in a folder of their own.
class KelvorLopItemTest : public HalTest::KelvorTest {
protected:
    void SetUp() override {
        // The LOP flavour must be set up before the SSH objects are attached to lop().
        lopBlade(2);
        m_ssh.reset(new Ssh(lop()));
    }
    void TearDown() override {
        // The SSH objects are built on lop(), so they are released before the base class tears the
        // fixture down.
        m_ssh.reset();
        KelvorTest::TearDown();
    }

    Ssh& ssh() { return *m_ssh; }
    std::string file(const std::string& name) { return m_files.file(name); }
    void writeFile(const std::string& name, const std::string& bytes) { m_files.write(name, bytes); }
    std::string readBack(const std::string& name) { return HalTest::readFile(file(name)); }
    unsigned modeOf(const std::string& name) {
        struct stat st;
        // Only the permission bits are kept. A file that cannot be stat'ed gives 0, so it never
        // compares equal to 0600.
        return ::stat(file(name).c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
    }
    // The names in the files' folder: a failed get leaves nothing behind.
    std::vector<std::string> names() {
        std::vector<std::string> n;
        // Sorted below, so comparisons do not depend on directory order. A temporary file left by
        // a get would show up as an extra name.
        for (const auto& e : std::filesystem::directory_iterator(m_files.path())) {
            n.push_back(e.path().filename().string());
        }
        std::sort(n.begin(), n.end());
        return n;
    }
    bool itemSockLeft() {
        // symlink_status does not follow links, so the socket file itself or a dangling link
        // counts as left behind.
        return std::filesystem::exists(std::filesystem::symlink_status(root.file(Kelvor::kLopItemSockPath)));
    }
    // The LOP commands after the slot query, as (action, object, sub-object,
    // node, data length) texts.
    std::vector<std::string> itemRequests() {
        std::vector<std::string> out;
        // Each datagram with at least 18 bytes is read as action b[8], object b[9..10] low byte
        // first, sub-object b[11], node b[12] and length b[14..15]. Action 2, object 0x13c,
        // sub-object 0, node 0xff and 140 bytes give "2 13c/0 @ff len 140".
        for (const HalSim::SimLopDatagram& d : lop().received()) {
            const std::vector<uint8_t>& b = d.bytes;
            // Short datagrams and slot queries are skipped, so only item commands are listed.
            if (b.size() < 18 || (b[9] | (b[10] << 8)) == kSlotObject) {
                continue;
            }
            char line[64];
            std::snprintf(line, sizeof line, "%d %x/%d @%x len %d", b[8], b[9] | (b[10] << 8), b[11], b[12],
                          b[14] | (b[15] << 8));
            out.push_back(line);
            // Every item command must come from the item client socket path.
            EXPECT_EQ(root.file(Kelvor::kLopItemSockPath), d.sender);
        }
        return out;
    }

private:
    HalTest::TempDir m_files;
    std::unique_ptr<Ssh> m_ssh;
};

TEST_F(KelvorLopItemTest, PasswordFilesAreStoredAsRootRecords) {
    struct Row {
        const char* what;
        const char* item;
        std::string contents;
        std::vector<uint8_t> record;
    };
    // 123 bytes is exactly the hash field of the record (140 - 17).
    const std::string full(123, 'h');
    // Only the last line feed is dropped ("a\n\n" keeps "a\n"). An empty file still stores a
    // record with the user and the type. pwd-md5 stores type 2 and pwd-sha512 stores type 4.
    const Row rows[] = {
        {"line feed dropped", "pwd-md5", "abc\n", pwdRecordBytes(2, "abc")},
        {"sha512", "pwd-sha512", "abc\n", pwdRecordBytes(4, "abc")},
        {"no line feed", "pwd-md5", "$1$xy$z", pwdRecordBytes(2, "$1$xy$z")},
        {"hash field full", "pwd-md5", full, pwdRecordBytes(2, full)},
        {"only the last line feed", "pwd-md5", "a\n\n", pwdRecordBytes(2, "a\n")},
        {"empty", "pwd-sha512", "", pwdRecordBytes(4, "")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        writeFile("hash", row.contents);
        // Cleared on each row, so itemRequests shows only this row's single set.
        lop().clearReceived();
        HalTest::ProgramResult r = kelvor({"-s", row.item, "-f", file("hash")});
        EXPECT_EQ(0, r.status) << r.transcript();
        EXPECT_EQ("", r.out + r.err);
        // A record that was never stored compares as empty, which differs from every expected
        // record.
        EXPECT_EQ(row.record, ssh().stored(Ssh::kPwdRecord, 0).value_or(std::vector<uint8_t>()));
        EXPECT_EQ(std::vector<std::string>{"2 13c/0 @ff len 140"}, itemRequests());
        EXPECT_FALSE(itemSockLeft());
    }
    // The request byte for byte.
    std::vector<uint8_t> request = {8, 1, 1, 0, 0, 0, 0x04, 0x10, 2, 0x3c, 0x01, 0, 0xff, 0, 0x8c, 0, 0, 0};
    std::vector<uint8_t> record = pwdRecordBytes(4, "");
    request.insert(request.end(), record.begin(), record.end());
    EXPECT_EQ(request, lop().received().back().bytes);
}

TEST_F(KelvorLopItemTest, PasswordFilesThatAreNotStored) {
    struct Row {
        const char* what;
        std::vector<std::string> args;
        std::string out;
    };
    // 124 bytes is one more than the hash field holds.
    writeFile("long", std::string(124, 'h'));
    const Row rows[] = {
        {"too large", {"-s", "pwd-md5", "-f", file("long")}, "File size too large: 124\n"},
        {"missing", {"-s", "pwd-sha512", "-f", file("none")}, "File " + file("none") + " can't be opened.\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        HalTest::ProgramResult r = kelvor(row.args);
        EXPECT_EQ(1, r.status);
        EXPECT_EQ(row.out, r.out);
        EXPECT_EQ("", r.err);
    }
    // Neither file led to a set or to any datagram to the LOP.
    EXPECT_EQ(0u, ssh().sets(Ssh::kPwdRecord));
    EXPECT_TRUE(itemRequests().empty());
}

// The hash is written alone, whatever type the record names, in a file only
// its owner reads that replaces the one there.
TEST_F(KelvorLopItemTest, GetWritesTheHashAloneWithMode0600) {
    const char* const items[] = {"pwd-md5", "pwd-sha512"};
    for (const char* item : items) {
        SCOPED_TRACE(item);
        // Type 4 is stored, yet both items read it back, so the get does not check the type
        // against the item.
        ssh().store(Ssh::kPwdRecord, 0, pwdRecordBytes(4, "abc"));
        writeFile("out", "an older and longer hash\n");
        ::chmod(file("out").c_str(), 0644);
        lop().clearReceived();
        HalTest::ProgramResult r = kelvor({"-g", item, "-f", file("out")});
        EXPECT_EQ(0, r.status) << r.transcript();
        EXPECT_EQ("", r.out + r.err);
        EXPECT_EQ("abc", readBack("out"));
        EXPECT_EQ(0600u, modeOf("out"));
        EXPECT_EQ(std::vector<std::string>{"out"}, names());
        // A get is action 1 and carries no data.
        EXPECT_EQ(std::vector<std::string>{"1 13c/0 @ff len 0"}, itemRequests());
    }
    // A full field has no terminator.
    ssh().store(Ssh::kPwdRecord, 0, pwdRecordBytes(2, std::string(123, 'z')));
    EXPECT_EQ(0, kelvor({"-g", "pwd-md5", "-f", file("out")}).status);
    EXPECT_EQ(std::string(123, 'z'), readBack("out"));
}

TEST_F(KelvorLopItemTest, RefusedGetKeepsTheFile) {
    writeFile("out", "kept\n");
    // The record get is refused with status 3. The golden transcript holds the messages and the
    // exit status.
    ssh().refuse(Ssh::kPwdRecord, 0, 3);
    HalTest::ProgramResult r = kelvor({"-g", "pwd-md5", "-f", file("out")});
    EXPECT_TRUE(HalTest::matchesGolden(HalTest::goldenPath(__FILE__, "get_pwd_refused.txt"), r.transcript()));
    EXPECT_EQ("kept\n", readBack("out"));
    EXPECT_EQ(std::vector<std::string>{"out"}, names());

    // Nothing stored: no data, the same.
    ssh().refuse(Ssh::kPwdRecord, 0, 0);
    r = kelvor({"-g", "pwd-sha512", "-f", file("out")});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("No data returned!\n", r.out);
    EXPECT_EQ("kept\n", readBack("out"));
    EXPECT_EQ(std::vector<std::string>{"out"}, names());
}

TEST_F(KelvorLopItemTest, DefaultPassword) {
    HalTest::ProgramResult r = kelvor({"-d", "-s", "defaultpwd"});
    EXPECT_TRUE(
        HalTest::matchesGolden(HalTest::goldenPath(__FILE__, "default_pwd_debug.txt"), r.transcript()));
    // The default password set is a bare action-2 command on 0x13d with no data.
    EXPECT_EQ(1u, ssh().sets(Ssh::kDefaultPwd));
    EXPECT_EQ(std::vector<std::string>{"2 13d/0 @ff len 0"}, itemRequests());

    // A refused set is not counted among the sets, so the count stays at 1.
    ssh().refuse(Ssh::kDefaultPwd, 0, 5);
    r = kelvor({"-s", "defaultpwd"});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("", r.out);
    EXPECT_EQ("Unable to set object 0x13d (status: 0x5)\n", r.err);
    EXPECT_EQ(1u, ssh().sets(Ssh::kDefaultPwd));
}

// -d shows the record's rows, but of the hash only its length.
TEST_F(KelvorLopItemTest, DebugDumpMasksTheHash) {
    writeFile("hash", "abc\n");
    std::string dump = "username: root\nhashtype: md5\npassword: (3 bytes, not shown)\nraw data:\n";
    // The dump shows 8 bytes per row as hex, then a tab, then the raw bytes. The 16 user bytes and
    // the type byte (02) are shown; every byte from 17 on is masked, including the zero padding.
    dump += " 72 6f 6f 74 00 00 00 00\troot" + std::string(4, '\0') + "\n";
    dump += " 00 00 00 00 00 00 00 00\t" + std::string(8, '\0') + "\n";
    dump += " 02 ** ** ** ** ** ** **\t\x02*******\n";
    // Rows 3 to 16 are fully masked. With rows 0 to 2 that makes 17 rows of 8 (136 bytes), and the
    // last row holds 4, for 140.
    for (int row = 3; row < 17; ++row) {
        dump += " ** ** ** ** ** ** ** **\t********\n";
    }
    dump += " ** ** ** **\t****\n";

    HalTest::ProgramResult r = kelvor({"-d", "-s", "pwd-md5", "-f", file("hash")});
    EXPECT_EQ(0, r.status);
    // For a set, the record is dumped before the request line; for a get, the request line comes
    // first and the reply is dumped after it.
    EXPECT_EQ(dump + "obj:0x13c sub:0x0 slt:0xff len:0x8c\n", r.out);

    r = kelvor({"-d", "-g", "pwd-md5", "-f", file("out")});
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("obj:0x13c sub:0x0 slt:0xff len:0x0\n" + dump, r.out);
    EXPECT_EQ("abc", readBack("out"));
}

TEST_F(KelvorLopItemTest, PrintedRecordOfEveryHashType) {
    struct Row {
        uint8_t type;
        const char* line;
    };
    // Types 1 to 4 have names; any other value is printed as a number.
    const Row rows[] = {{1, "hashtype: cleartext\n"},   {2, "hashtype: md5\n"},
                        {3, "hashtype: sha256\n"},      {4, "hashtype: sha512\n"},
                        {0, "hashtype: unknown (0)\n"}, {200, "hashtype: unknown (200)\n"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        std::vector<uint8_t> record = pwdRecordBytes(row.type, "secret");
        HalTest::ProgramResult r = runFunction([record] {
            // An empty raw-data argument gives "no data!" in place of the hex rows. The masked
            // length is still taken from the hash ("secret", 6 bytes).
            Kelvor::print_pwd_record(record, {});
            return 0;
        });
        EXPECT_EQ(std::string("username: root\n") + row.line +
                      "password: (6 bytes, not shown)\nraw data:\nno data!\n",
                  r.out);
    }
}

// The example key: two chunks with the total size, then the SSH server is
// started; -g gives the key back; no key byte is shown.
TEST_F(KelvorLopItemTest, DssKeyGoesInTwoChunksAndComesBack) {
    std::vector<uint8_t> key = keyBytes(400);
    writeFile("key", asText(key));
    HalTest::ProgramResult r = kelvor({"-s", "dsskey", "-f", file("key")});
    EXPECT_TRUE(HalTest::matchesGolden(HalTest::goldenPath(__FILE__, "set_dss_key_400.txt"), r.transcript()));
    // 400 bytes split into 252 and 148. Each chunk carries the total of 400 in front, so the
    // requests are 254 and 150 bytes long.
    EXPECT_EQ(chunkBytes(400, key, 0, 252), ssh().stored(Ssh::kDssKey, 0).value_or(std::vector<uint8_t>()));
    EXPECT_EQ(chunkBytes(400, key, 252, 148), ssh().stored(Ssh::kDssKey, 1).value_or(std::vector<uint8_t>()));
    // The low byte of the total (400 = 0x190) is repeated in the second chunk, not only in the
    // first.
    EXPECT_EQ(0x90, ssh().stored(Ssh::kDssKey, 1).value_or(std::vector<uint8_t>(2))[0]);
    // The SSH server start on 0x155 is sent only after both chunks, and it carries no data.
    EXPECT_EQ((std::vector<std::string>{"2 13e/0 @ff len 254", "2 13e/1 @ff len 150", "2 155/0 @ff len 0"}),
              itemRequests());

    lop().clearReceived();
    r = kelvor({"-g", "dsskey", "-f", file("back")});
    EXPECT_EQ(0, r.status);
    // The get prints the key bytes of each chunk, then writes their concatenation with mode 0600.
    EXPECT_EQ("252 bytes 148 bytes \n", r.out);
    EXPECT_EQ("", r.err);
    EXPECT_EQ(asText(key), readBack("back"));
    EXPECT_EQ(0600u, modeOf("back"));
    EXPECT_EQ((std::vector<std::string>{"1 13e/0 @ff len 0", "1 13e/1 @ff len 0"}), itemRequests());
    EXPECT_FALSE(itemSockLeft());
}

TEST_F(KelvorLopItemTest, DssKeyFileSizes) {
    struct Row {
        std::size_t size;
        int status;
        const char* out;
        std::size_t second;  // key bytes of sub-object 1, 0 when not written
    };
    // Accepted sizes run from 252 (one chunk) to 504 (two full chunks). The message shows the
    // whole size even past 65535 (70000), and an empty file is too small.
    const Row rows[] = {
        {251, 1, "File size too small: 251\n", 0},     {252, 0, "252 bytes \n", 0},
        {504, 0, "252 bytes 252 bytes \n", 252},       {505, 1, "File size too large: 505\n", 0},
        {70000, 1, "File size too large: 70000\n", 0}, {0, 1, "File size too small: 0\n", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.size);
        std::vector<uint8_t> key = keyBytes(row.size);
        writeFile("key", asText(key));
        // Both chunks are emptied first. A rejected file then shows that nothing was written, and
        // a 252-byte key leaves sub-object 1 empty.
        ssh().store(Ssh::kDssKey, 0, {});
        ssh().store(Ssh::kDssKey, 1, {});
        unsigned started = ssh().sets(Ssh::kStartSsh);
        HalTest::ProgramResult r = kelvor({"-s", "dsskey", "-f", file("key")});
        EXPECT_EQ(row.status, r.status);
        EXPECT_EQ(row.out, r.out);
        EXPECT_EQ("", r.err);
        // The SSH server is started once on each success and never on a rejection.
        EXPECT_EQ(started + (row.status == 0 ? 1u : 0u), ssh().sets(Ssh::kStartSsh));
        if (row.status != 0) {
            EXPECT_TRUE(ssh().stored(Ssh::kDssKey, 0).value_or(std::vector<uint8_t>()).empty());
            continue;
        }
        // Accepted sizes are at most 504, so the cast to 16 bits keeps the whole value.
        uint16_t total = static_cast<uint16_t>(row.size);
        EXPECT_EQ(chunkBytes(total, key, 0, 252),
                  ssh().stored(Ssh::kDssKey, 0).value_or(std::vector<uint8_t>()));
        std::vector<uint8_t> second =
            row.second == 0 ? std::vector<uint8_t>() : chunkBytes(total, key, 252, row.second);
        EXPECT_EQ(second, ssh().stored(Ssh::kDssKey, 1).value_or(std::vector<uint8_t>()));
    }
}

TEST_F(KelvorLopItemTest, DssKeyChunksThatAreRefused) {
    writeFile("key", asText(keyBytes(400)));
    // Refusing sub-object 1 with status 6 fails after the first chunk is accepted. The output gets
    // "?" and an empty line, and the server is not started.
    ssh().refuse(Ssh::kDssKey, 1, 6);
    HalTest::ProgramResult r = kelvor({"-s", "dsskey", "-f", file("key")});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("252 bytes ?\n\n", r.out);
    EXPECT_EQ("Unable to set object 0x13e (status: 0x6)\n", r.err);
    EXPECT_EQ(0u, ssh().sets(Ssh::kStartSsh));

    // A key the SSH server was not started with is a failure too.
    ssh().refuse(Ssh::kDssKey, 1, 0);
    ssh().refuse(Ssh::kStartSsh, 0, 7);
    r = kelvor({"-s", "dsskey", "-f", file("key")});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("252 bytes 148 bytes \n", r.out);
    EXPECT_EQ("Unable to set object 0x155 (status: 0x7)\n", r.err);
    r = kelvor({"-d", "-s", "dsskey", "-f", file("key")});
    EXPECT_EQ(1, r.status);
    // With -d each request line is printed before its reply: len 0xfe is 254, 0x96 is 150, and the
    // start has no data.
    EXPECT_EQ(
        "obj:0x13e sub:0x0 slt:0xff len:0xfe\n252 bytes obj:0x13e sub:0x1 slt:0xff len:0x96\n148 bytes \n"
        "obj:0x155 sub:0x0 slt:0xff len:0x0\n",
        r.out);
    EXPECT_EQ("Unable to set object 0x155 (status: 0x7)\n", r.err);
}

TEST_F(KelvorLopItemTest, DssKeyGetCases) {
    struct Row {
        const char* what;
        std::vector<uint8_t> first;
        std::vector<uint8_t> second;
        uint8_t secondRefused;
        int status;
        const char* out;
        const char* err;
        std::string file;
    };
    // 300 bytes split into chunks of 252 and 48.
    std::vector<uint8_t> key = keyBytes(300);
    const std::string kept = "kept";
    // Rows: a refused or zero-sized second chunk still writes the first 252 bytes with status 0. A
    // first chunk that is empty, zero-sized or only the total (0x2c, 0x01 = 300) gives status 1
    // and leaves the file as it was.
    const Row rows[] = {
        {"both", chunkBytes(300, key, 0, 252), chunkBytes(300, key, 252, 48), 0, 0, "252 bytes 48 bytes \n",
         "", asText(key)},
        {"second refused",
         chunkBytes(300, key, 0, 252),
         {},
         3,
         0,
         "252 bytes ?\n",
         "Unable to get object 0x13e (status: 0x3)\n",
         asText(std::vector<uint8_t>(key.begin(), key.begin() + 252))},
        {"second of size 0",
         chunkBytes(300, key, 0, 252),
         {0, 0, 1},
         0,
         0,
         "252 bytes ?\n",
         "",
         asText(std::vector<uint8_t>(key.begin(), key.begin() + 252))},
        {"first empty", {}, chunkBytes(300, key, 252, 48), 0, 1, "?\n", "", kept},
        {"first of size 0", {0, 0, 5}, {}, 0, 1, "?\n", "", kept},
        {"first without key bytes", {0x2c, 0x01}, chunkBytes(300, key, 252, 48), 0, 1, "?\n", "", kept},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        writeFile("back", kept);
        ssh().store(Ssh::kDssKey, 0, row.first);
        ssh().store(Ssh::kDssKey, 1, row.second);
        // Refusals persist between rows, so status 0 here lifts the one set by an earlier row.
        ssh().refuse(Ssh::kDssKey, 1, row.secondRefused);
        HalTest::ProgramResult r = kelvor({"-g", "dsskey", "-f", file("back")});
        EXPECT_EQ(row.status, r.status);
        EXPECT_EQ(row.out, r.out);
        EXPECT_EQ(row.err, r.err);
        EXPECT_EQ(row.file, readBack("back"));
        // No temporary file is left behind, whether the get succeeds or fails.
        EXPECT_EQ(std::vector<std::string>{"back"}, names());
    }
}

// The daemon sends a late answer to the request before ahead of each right
// one: it is passed over, for a get (the first chunk is not taken for the
// second) and for a set (an earlier acceptance is not taken for a refusal).
TEST_F(KelvorLopItemTest, LateAnswerToTheRequestBeforeIsPassedOver) {
    std::vector<uint8_t> key = keyBytes(300);
    ssh().store(Ssh::kDssKey, 0, chunkBytes(300, key, 0, 252));
    ssh().store(Ssh::kDssKey, 1, chunkBytes(300, key, 252, 48));
    // The simulated daemon answers the previous request before each right answer.
    HalSim::SimLopFaults late;
    late.earlierAnswerFirst = true;
    lop().setFaults(late);
    HalTest::ProgramResult r = kelvor({"-g", "dsskey", "-f", file("back")});
    EXPECT_EQ(0, r.status) << r.transcript();
    // Each chunk is still matched to its own request, so the 48-byte second chunk is not confused
    // with the first.
    EXPECT_EQ("252 bytes 48 bytes \n", r.out);
    EXPECT_EQ(asText(key), readBack("back"));

    writeFile("key", asText(key));
    ssh().refuse(Ssh::kDssKey, 1, 6);
    // The accepted first chunk's late answer must not be mistaken for the refusal, nor the refusal
    // be missed.
    r = kelvor({"-s", "dsskey", "-f", file("key")});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("252 bytes ?\n\n", r.out);
    EXPECT_EQ("Unable to set object 0x13e (status: 0x6)\n", r.err);
    EXPECT_EQ(0u, ssh().sets(Ssh::kStartSsh));
}

// Replies the items cannot use, a socket that cannot be set up and bad
// arguments: each item ends with 1, the file named with -g as it was.
TEST_F(KelvorLopItemTest, FailuresOfTheExchange) {
    writeFile("out", "kept");
    struct Row {
        const char* what;
        HalSim::SimLopFaults faults;
        std::vector<uint8_t> record;
        const char* out;
    };
    // Faults by row: no reply; a reply cut to 7 or to 17 bytes; a length field of 141 for a
    // 140-byte payload; a stored record above 254 bytes; a stored record of only 20 bytes.
    HalSim::SimLopFaults none;
    HalSim::SimLopFaults silent;
    silent.silent = true;
    HalSim::SimLopFaults header;
    header.cutTo = 7;
    HalSim::SimLopFaults head;
    head.cutTo = 17;
    HalSim::SimLopFaults shortPayload;
    shortPayload.len = 141;
    const std::vector<uint8_t> record = pwdRecordBytes(2, "abc");
    const Row rows[] = {
        {"silent", silent, record,
         "Error: no answer from the lights-out-processor daemon at $ROOT/var/run/trelldsvr - exiting\n"},
        {"cut in the header", header, record, "Error: LOP header length error - exiting\n"},
        {"cut in the head", head, record, "Error: packet from trelld too short - exiting\n"},
        {"above 254 bytes", none, std::vector<uint8_t>(255, 'a'),
         "Error: LOP object data too long: 255 bytes - exiting\n"},
        {"shorter than announced", shortPayload, record,
         "Error: packet from trelld payload too short - exiting\n"},
        {"short record", none, std::vector<uint8_t>(20, 'a'),
         "Error: password record of 20 bytes, 140 expected - exiting\n"},
    };
    const std::string out = file("out");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        lop().setFaults(row.faults);
        ssh().store(Ssh::kPwdRecord, 0, row.record);
        // get_pwd_hash is called directly with hash type 2. `out` is captured by value for the
        // child run.
        HalTest::ProgramResult r = runFunction([out] { return Kelvor::get_pwd_hash(out, 2, false); }, true);
        EXPECT_EQ(1, r.status);
        EXPECT_EQ(row.out, r.out);
        EXPECT_EQ("", r.err);
        EXPECT_EQ("kept", readBack("out"));
        EXPECT_EQ(std::vector<std::string>{"out"}, names());
        EXPECT_FALSE(itemSockLeft());
    }
    lop().setFaults(none);

    // The default password set works before the socket path is blocked.
    HalTest::ProgramResult r = runFunction([] { return Kelvor::set_default_pwd(false); });
    EXPECT_EQ(0, r.status);
    // A non-empty folder at the client socket path cannot be deleted, so setting up the socket
    // fails.
    std::filesystem::create_directories(root.file(Kelvor::kLopItemSockPath) + "/busy");
    r = runFunction([] { return Kelvor::set_default_pwd(false); });
    EXPECT_EQ(1, r.status);
    // The errno text varies, so only the start and the ending " - exiting" are checked.
    EXPECT_EQ(0u, r.out.find("Error: unable to delete client socket [trelld addr:$ROOT/var/run/trelldsvr] "
                             "[client addr:$ROOT/var/run/kelvor.seeprom.util] (errno:"))
        << r.out;
    EXPECT_EQ(" - exiting\n", r.out.substr(r.out.size() - 11));
    // The path is cleared so the later calls can create their socket.
    std::filesystem::remove_all(root.file(Kelvor::kLopItemSockPath));

    r = runFunction(
        [out] { return Kelvor::set_pwd_hash(out, 3, false) + Kelvor::get_pwd_hash(out, 1, false); });
    EXPECT_EQ(2, r.status);
    EXPECT_EQ("Error: unsupported hash type: 3\nError: unsupported hash type: 1\n", r.out);

    const std::string nowhere = file("no/such/folder/out");
    // The get fails opening a file in a folder that does not exist, and "out" is untouched.
    r = runFunction([nowhere] { return Kelvor::get_dss_key(nowhere, false); });
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("File " + nowhere + " can't be opened.\n", r.out);
    EXPECT_EQ("kept", readBack("out"));
}

}  // namespace

// Shared-memory arenas: pages, pools, the directory, versioned instances,
// publication and collection, in process memory and in the real segment.
#include <gtest/gtest.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "logging/nesmora_shm.h"
#include "logging/smem.h"
#include "logging/smem_internal.h"
#include "nesmora_test_writer.h"
#include "smem_test_ns.h"

namespace {

using smemtest::initDirectory;

// An arena in ordinary process memory.
struct MemArena {
    // The memory is held as uint64_t, giving 8-byte alignment, so bytes/8 elements cover the
    // requested size.
    explicit MemArena(size_t bytes) : mem(bytes / 8), size(bytes) {}
    ~MemArena() { smem_arena_forget(arena); }
    bool create() { return smem_arena_new(mem.data(), size, nullptr, initDirectory, &arena) != 0; }
    // This reads header word i, such as SMEM_H_NEXT_FREE, straight from the arena memory.
    uint32_t word(int i) const { return reinterpret_cast<const uint32_t*>(mem.data())[i]; }
    std::vector<uint64_t> mem;
    size_t size;
    smem_arena* arena = nullptr;
};

// One extra byte is allocated for the terminator. The function returns null if either allocation
// or publication fails.
smem_instance* publishText(smem_handle* h, const std::string& text) {
    smem_instance* inst = nullptr;
    void* data = smem_instance_new(h, static_cast<uint32_t>(text.size() + 1), &inst);
    if (!data)
        return nullptr;
    std::memcpy(data, text.c_str(), text.size() + 1);
    return smem_instance_publish(inst) ? inst : nullptr;
}

int copyText(smem_arena*, smem_instance* inst, smem_instances*, void* arg) {
    *static_cast<std::string*>(arg) = static_cast<const char*>(smem_instance_data(inst));
    return 1;
}

int newestVersion(smem_arena*, smem_instance* inst, smem_instances*, void* arg) {
    *static_cast<uint32_t*>(arg) = smem_instance_version(inst);
    return 1;
}

// Only the third counter, the number of live instances, is read.
long liveInstances() {
    long n = 0;
    smem_counters(nullptr, nullptr, &n);
    return n;
}

int waitCalls;
// The function agrees for the first two calls and refuses on the third, so an open that keeps
// waiting calls it exactly three times.
int waitTwice() {
    return ++waitCalls < 3;
}

TEST(SmemArena, OpenWaitsOnlyWhileTheWaitFunctionAgrees) {
    std::vector<uint64_t> mem(1024 / 8);
    smem_arena* arena = nullptr;
    // Zeroed memory is no arena; with no wait function the open fails at once.
    EXPECT_EQ(smem_arena_open(mem.data(), nullptr, &arena), 0);
    waitCalls = 0;
    EXPECT_EQ(smem_arena_open(mem.data(), waitTwice, &arena), 0);
    EXPECT_EQ(waitCalls, 3);

    MemArena a(8192);
    ASSERT_TRUE(a.create());
    // Opening an arena this process created yields the same arena object.
    EXPECT_EQ(smem_arena_open(a.mem.data(), nullptr, &arena), 1);
    EXPECT_EQ(arena, a.arena);
    EXPECT_FALSE(smem_arena_expired(arena));
    EXPECT_NE(smem_arena_cookie(arena), nullptr);
    smem_arena_expire(arena);
    EXPECT_TRUE(smem_arena_expired(arena));
    EXPECT_EQ(smem_arena_open(a.mem.data(), nullptr, &arena), 0);
}

int refuseInit(smem_arena*, uint32_t*) {
    return 0;
}

TEST(SmemArena, FailedInitReleasesTheCreationLockAndTooSmallAreasAreRefused) {
    MemArena a(8192);
    // Init fails, yet the lock word must return to 0, or the following create could not proceed.
    EXPECT_EQ(smem_arena_new(a.mem.data(), a.size, nullptr, refuseInit, &a.arena), 0);
    EXPECT_EQ(a.word(SMEM_H_LOCK), 0u);
    EXPECT_TRUE(a.create());

    // 512 bytes is too small for an arena.
    MemArena tiny(512);
    EXPECT_FALSE(tiny.create());
}

TEST(SmemArena, PagesComeInKilobytesAndReleasedPagesAreReused) {
    MemArena a(16384);
    ASSERT_TRUE(a.create());
    smem_pool* pool = nullptr;
    ASSERT_NE(smem_pool_new(a.arena, 100, &pool), nullptr);
    uint32_t before = a.word(SMEM_H_NEXT_FREE);
    char* big = static_cast<char*>(smem_pool_malloc(pool, 1500));
    ASSERT_NE(big, nullptr);
    // Pages are 1024 bytes: the 1500-byte request takes two pages, 2048 bytes, starting on a page
    // boundary.
    EXPECT_EQ(a.word(SMEM_H_NEXT_FREE) - before, 2048u);
    EXPECT_EQ(smem_offset(a.arena, big) % 1024, 0u);
    // Room left in the first page serves small requests without a new page.
    uint32_t afterBig = a.word(SMEM_H_NEXT_FREE);
    EXPECT_NE(smem_pool_malloc(pool, 200), nullptr);
    EXPECT_EQ(a.word(SMEM_H_NEXT_FREE), afterBig);

    smem_pool_release(&pool);
    EXPECT_EQ(pool, nullptr);
    // Releasing the pool puts its pages on the small and large free lists.
    EXPECT_NE(a.word(SMEM_H_SMALL), 0u);
    EXPECT_NE(a.word(SMEM_H_LARGE), 0u);
    smem_pool* again = nullptr;
    ASSERT_NE(smem_pool_new(a.arena, 100, &again), nullptr);
    EXPECT_NE(smem_pool_malloc(again, 1800), nullptr);
    // The 1800-byte request reuses the released 2048-byte run, so the region's next-free mark
    // stays put.
    EXPECT_EQ(a.word(SMEM_H_NEXT_FREE), afterBig) << "released pages serve the new pool";
}

TEST(SmemArena, ExhaustedRegionFailsEveryCall) {
    MemArena a(4096);
    ASSERT_TRUE(a.create());
    smem_pool* pool = nullptr;
    ASSERT_NE(smem_pool_new(a.arena, 16, &pool), nullptr);
    // A request larger than the whole 4096-byte arena fails outright.
    EXPECT_EQ(smem_pool_malloc(pool, 5000), nullptr);
    int pages = 0;
    // The cap of 100 bounds the loop, and the check that follows expects fewer than four 1000-byte
    // blocks to fit.
    while (smem_pool_malloc(pool, 1000) != nullptr && pages < 100)
        ++pages;
    EXPECT_LT(pages, 4);
    smem_handle* h = nullptr;
    ASSERT_TRUE(smem_handle_open(a.arena, "x", &h));
    EXPECT_EQ(publishText(h, "data"), nullptr);
    smem_handle_close(&h);
    EXPECT_EQ(h, nullptr);
}

TEST(SmemInstances, VersionsGrowByOnePerPublication) {
    MemArena a(16384);
    ASSERT_TRUE(a.create());
    smem_handle* h = nullptr;
    ASSERT_TRUE(smem_handle_open(a.arena, "cfg", &h));
    smem_instances* list = nullptr;
    // The length argument is the name's length, 3 for "cfg". Before any publication the name has
    // no list.
    EXPECT_FALSE(smem_instances_for(a.arena, "cfg", 3, &list));
    for (const char* t : {"one", "two", "three"})
        ASSERT_NE(publishText(h, t), nullptr);
    ASSERT_TRUE(smem_instances_for(a.arena, "cfg", 3, &list));
    uint32_t version = 0;
    ASSERT_TRUE(smem_instances_latest_eval(a.arena, list, newestVersion, &version));
    EXPECT_EQ(version, 3u);
    // seq_beyond holds when the newest version exceeds the given number: 3 > 2 is true, and 3 > 3
    // is false.
    EXPECT_TRUE(smem_instances_seq_beyond(list, 2));
    EXPECT_FALSE(smem_instances_seq_beyond(list, 3));
    std::string text;
    ASSERT_TRUE(smem_instances_latest_eval(a.arena, list, copyText, &text));
    EXPECT_EQ(text, "three");
    // A name of the same length but different text is not found.
    EXPECT_FALSE(smem_instances_for(a.arena, "cfx", 3, &list));
    smem_handle_close(&h);
}

TEST(SmemInstances, OnlyTheCreatingProcessPublishes) {
    MemArena a(16384);
    ASSERT_TRUE(a.create());
    // The same bytes at another address, as a reader that did not create the
    // arena would have them.
    std::vector<uint64_t> copy(a.mem);
    smem_arena* other = nullptr;
    ASSERT_TRUE(smem_arena_open(copy.data(), nullptr, &other));
    smem_handle* h = nullptr;
    ASSERT_TRUE(smem_handle_open(other, "cfg", &h));
    smem_instance* inst = nullptr;
    ASSERT_NE(smem_instance_new(h, 8, &inst), nullptr);
    EXPECT_FALSE(smem_instance_publish(inst));
    smem_handle_close(&h);

    ASSERT_TRUE(smem_handle_open(a.arena, "cfg", &h));
    inst = publishText(h, "x");
    ASSERT_NE(inst, nullptr);
    EXPECT_FALSE(smem_instance_publish(inst)) << "an instance is published once";
    smem_handle_close(&h);
}

TEST(SmemInstances, CollectionFreesSupersededInstancesOfEveryNameInASlot) {
    MemArena a(32768);
    ASSERT_TRUE(a.create());
    // Lengths 3 and 19 share directory slot 3.
    smem_handle* first = nullptr;
    smem_handle* second = nullptr;
    ASSERT_TRUE(smem_handle_open(a.arena, "abc", &first));
    ASSERT_TRUE(smem_handle_open(a.arena, "abcdefghijklmnopqrs", &second));
    long base = liveInstances();
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(publishText(first, "f" + std::to_string(i)), nullptr);
        ASSERT_NE(publishText(second, "s" + std::to_string(i)), nullptr);
    }
    // Three publications under each name add six live instances. Collection keeps the newest of
    // each name, which shows it walks every list in the shared slot.
    EXPECT_EQ(liveInstances() - base, 6);
    smem_map_gc(a.arena);
    EXPECT_EQ(liveInstances() - base, 2) << "only the newest of each list stays";
    smem_instances* list = nullptr;
    std::string text;
    ASSERT_TRUE(smem_instances_for(a.arena, "abcdefghijklmnopqrs", 19, &list));
    ASSERT_TRUE(smem_instances_latest_eval(a.arena, list, copyText, &text));
    EXPECT_EQ(text, "s2");
    // Freed pages serve later publications instead of the region.
    uint32_t region = a.word(SMEM_H_NEXT_FREE);
    for (int i = 0; i < 20; ++i) {
        ASSERT_NE(publishText(first, "again"), nullptr);
        smem_map_gc(a.arena);
    }
    EXPECT_EQ(a.word(SMEM_H_NEXT_FREE), region);
    smem_handle_close(&first);
    smem_handle_close(&second);
}

TEST(SmemInstances, StoredOffsetsOutsideTheArenaAreNotFollowed) {
    MemArena a(16384);
    ASSERT_TRUE(a.create());
    smem_handle* h = nullptr;
    ASSERT_TRUE(smem_handle_open(a.arena, "cfg", &h));
    ASSERT_NE(publishText(h, "x"), nullptr);
    smem_instances* list = nullptr;
    ASSERT_TRUE(smem_instances_for(a.arena, "cfg", 3, &list));
    uint32_t* words = reinterpret_cast<uint32_t*>(list);
    // The offset points past the 16384-byte arena, so evaluation refuses it.
    words[SMEM_L_NEWEST] = 0xfffff000u;
    std::string text;
    EXPECT_FALSE(smem_instances_latest_eval(a.arena, list, copyText, &text));
    auto* dir = static_cast<uint32_t*>(smem_arena_cookie(a.arena));
    // The index implies two words per directory slot. Slot 3's entry is set 4 bytes before the
    // arena's end, where no list fits, so the lookup fails.
    dir[SMEM_DIR_SLOT0 + 2 * 3] = 16380;
    EXPECT_FALSE(smem_instances_for(a.arena, "cfg", 3, &list));
    smem_handle_close(&h);
}

// Reader in a child process that maps the segment anew: it evaluates the
// newest instance, reports its text, and holds it until told to go on.
int holdAndReport(smem_arena*, smem_instance* inst, smem_instances*, void* arg) {
    // fds[0] is the read end from the parent, and fds[1] is the write end to it. The text is
    // compared after the wait, to show collection left the held instance intact.
    int* fds = static_cast<int*>(arg);
    const char* text = static_cast<const char*>(smem_instance_data(inst));
    std::string before = text;
    if (write(fds[1], before.c_str(), before.size() + 1) < 0)
        return 0;
    char go = 0;
    if (read(fds[0], &go, 1) != 1)
        return 0;
    return before == text && before == static_cast<const char*>(smem_instance_data(inst));
}

TEST(SmemShared, ReadersAtOtherAddressesAndInstancesHeldDuringCollection) {
    SMEM_RUN_ISOLATED([]() -> std::string {
        smemtest::ConfigWriter w;
        SMEM_CHECK(w.open());
        smem_handle* h = nullptr;
        SMEM_CHECK(smem_handle_open(w.arena(), "events", &h));
        for (const char* t : {"v1", "v2", "v3"})
            SMEM_CHECK(publishText(h, t) != nullptr);
        smem_instances* list = nullptr;
        SMEM_CHECK(smem_instances_for(w.arena(), "events", 6, &list));
        uint32_t version = 0;
        SMEM_CHECK(smem_instances_latest_eval(w.arena(), list, newestVersion, &version));
        SMEM_CHECK(version == 3);
        SMEM_CHECK(smem_instances_seq_beyond(list, 2));
        SMEM_CHECK(!smem_instances_seq_beyond(list, 3));

        int down[2], up[2];
        SMEM_CHECK(pipe(down) == 0 && pipe(up) == 0);
        // The child maps the segment itself and exits with a distinct code for each step that
        // fails, so the parent's status shows where it stopped.
        pid_t pid = fork();
        if (pid == 0) {
            void* address = nullptr;
            smem_arena* ra = nullptr;
            smem_instances* rl = nullptr;
            int fds[2] = {down[0], up[1]};
            if (!nesmora_mem_map(w.id(), &address) || address == static_cast<void*>(w.arena()))
                _exit(2);
            if (!smem_arena_open(address, nullptr, &ra) || !smem_instances_for(ra, "events", 6, &rl))
                _exit(3);
            _exit(smem_instances_latest_eval(ra, rl, holdAndReport, fds) ? 0 : 4);
        }
        char buf[16] = {0};
        SMEM_CHECK(read(up[0], buf, sizeof buf) > 0);
        SMEM_CHECK(std::string(buf) == "v3");
        // While the child holds v3, v1 through v3 are live.
        long base = liveInstances();  // v1 .. v3
        SMEM_CHECK(publishText(h, "v4") != nullptr);
        SMEM_CHECK(publishText(h, "v5") != nullptr);
        smem_map_gc(w.arena());
        // After v4 and v5 are published and collection runs, v3 is held by the child and v5 is
        // newest. That leaves 2 live instances, one fewer than base's 3.
        SMEM_CHECK(liveInstances() == base - 1);  // v3 held, v5 newest
        SMEM_CHECK(write(down[1], "g", 1) == 1);
        int status = 0;
        waitpid(pid, &status, 0);
        SMEM_CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        smem_map_gc(w.arena());
        // Once the child has exited, v3 can be collected, leaving v5 alone: 3 - 2 = 1.
        SMEM_CHECK(liveInstances() == base - 2);  // only v5
        smem_handle_close(&h);
        w.close();
        return "";
    });
}

TEST(SmemShared, SegmentModeKeepsOtherUsersOut) {
    SMEM_RUN_ISOLATED([]() -> std::string {
        int id = -1;
        size_t size = 0;
        SMEM_CHECK(nesmora_mem_publisher_shmid(&id, &size));
        SMEM_CHECK(size == 65536);
        struct shmid_ds ds;
        SMEM_CHECK(shmctl(id, IPC_STAT, &ds) == 0);
        SMEM_CHECK((ds.shm_perm.mode & 0777) == 0660);
        SMEM_CHECK(ds.shm_segsz == 65536);
        int again = -1;
        // A second create in the same namespace fails because the segment exists.
        SMEM_CHECK(!nesmora_mem_publisher_shmid(&again, &size));
        int found = -1;
        SMEM_CHECK(nesmora_mem_subscriber_shmid(&found) && found == id);
        // A segment that anyone may rewrite is not trusted.
        ds.shm_perm.mode = 0666;
        SMEM_CHECK(shmctl(id, IPC_SET, &ds) == 0);
        SMEM_CHECK(!nesmora_mem_subscriber_shmid(&found));
        shmctl(id, IPC_RMID, nullptr);
        // Once the segment is removed, subscribers find nothing.
        SMEM_CHECK(!nesmora_mem_subscriber_shmid(&found));

        size_t got = 0;
        // Argument 2 yields nothing here. Argument 1 maps 65536 bytes once, and a repeated call
        // with 1 returns null.
        SMEM_CHECK(nesmora_shm(2, &got) == nullptr);
        void* address = nesmora_shm(1, &got);
        SMEM_CHECK(address != nullptr && got == 65536);
        SMEM_CHECK(nesmora_shm(1, &got) == nullptr);
        SMEM_CHECK(nesmora_mem_unmap(&address) && address == nullptr);
        return "";
    });
}

}  // namespace

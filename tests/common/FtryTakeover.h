#ifndef HAL_TESTS_FTRYTAKEOVER_H
#define HAL_TESTS_FTRYTAKEOVER_H

// A test's own factories under the library's keys for the life of the
// object: each key's creator is replaced by the test's, and the library's own
// creation function (create<Key>SvcFtry, which the test declares) goes back
// when the object ends, so that later tests of the program meet the
// library's factories again.

#include <utility>
#include <vector>

#include "core/SvcFtry.h"

namespace HalTest {

struct FtryStandIn {
    char const* key;
    Hal::SvcFtryCreator standIn;
    Hal::SvcFtryCreator library;  // null: the key stays empty afterwards
};

class FtryTakeover {
public:
    explicit FtryTakeover(std::vector<FtryStandIn> keys) : m_keys(std::move(keys)) {
        for (FtryStandIn const& k : m_keys) {
            drop(k.key);
            Hal::registerSvcFtry(k.key, k.standIn);
        }
    }
    ~FtryTakeover() {
        for (FtryStandIn const& k : m_keys) {
            drop(k.key);
            if (k.library != nullptr) {
                Hal::registerSvcFtry(k.key, k.library);
            }
        }
    }
    FtryTakeover(FtryTakeover const&) = delete;
    FtryTakeover& operator=(FtryTakeover const&) = delete;

    // Leaves `key` without a creator (until the object ends).
    static void drop(char const* key) { Hal::SvcFtryTbl::Instance().Unregister(key); }

private:
    std::vector<FtryStandIn> m_keys;
};

}  // namespace HalTest

#endif

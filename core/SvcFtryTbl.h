#ifndef HAL_CORE_SVCFTRYTBL_H
#define HAL_CORE_SVCFTRYTBL_H

#include <loki/Factory.h>
#include <loki/Singleton.h>

#include <string>

namespace Hal {

class SvcFtry;

// The process-wide table of factory creators, keyed by platform identifier
// followed by "Host". A key not in the table raises
// SvcFtryTbl::ObjectType::Exception (a std::exception, "Unknown Type").
//
// The creators are Loki functors, which are Loki small objects: the table
// must be destroyed before the small-object allocator, hence its lifetime.
typedef Loki::Factory<SvcFtry, std::string> SvcFtryFactory;
typedef Loki::SingletonHolder<SvcFtryFactory, Loki::CreateUsingNew,
                              Loki::LongevityLifetime::DieAsSmallObjectChild, Loki::SingleThreaded>
    SvcFtryTbl;

// What a factory unit registers: a function that returns a new factory.
typedef SvcFtry* (*SvcFtryCreator)();

// Enters `creator` under `key`. The first registration of a key wins; a later
// one is dropped and false returned.
bool registerSvcFtry(const std::string& key, SvcFtryCreator creator);

// A new factory from the creator registered under `key`; the caller owns it.
// Throws the table's "Unknown Type" error for a key not registered.
SvcFtry* createSvcFtry(const std::string& key);

}  // namespace Hal

#endif

/*
 * Wraps the process-wide Loki factory singleton to register and create service factories by key.
 */
#include "core/SvcFtryTbl.h"

#include <loki/Functor.h>

#include "core/SvcFtry.h"

namespace Hal {

bool registerSvcFtry(const std::string& key, SvcFtryCreator creator) {
    return SvcFtryTbl::Instance().Register(key, Loki::Functor<SvcFtry*>(creator));
}

SvcFtry* createSvcFtry(const std::string& key) {
    return SvcFtryTbl::Instance().CreateObject(key);
}

}  // namespace Hal

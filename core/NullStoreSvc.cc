/*
 * Reads, writes, the component name and the system-info read all end in throwNoSuchSvc, so no byte
 * count or name is ever returned.
 */
#include "core/NullStoreSvc.h"

#include "core/NullSvcSigs.h"

namespace Hal {

NullStoreSvc::~NullStoreSvc() = default;

// length is ignored, and nothing is read into data.
ssize_t NullStoreSvc::read(ByteStream& /*data*/, uint32_t /*address*/, ssize_t /*length*/) {
    throwNoSuchSvc(NULL_OP_STORE_READ);
}

ssize_t NullStoreSvc::write(const ByteStream& /*data*/, uint32_t /*address*/) {
    throwNoSuchSvc(NULL_OP_STORE_WRITE);
}

const char* NullStoreSvc::getComponentName() {
    throwNoSuchSvc(NULL_OP_STORE_GETCOMPONENTNAME);
}

ssize_t NullStoreSvc::readSysInfo(_appliance_sysinfo_t& /*info*/) {
    throwNoSuchSvc(NULL_OP_STORE_READSYSINFO);
}

}  // namespace Hal

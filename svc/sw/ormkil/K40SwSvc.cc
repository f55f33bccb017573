#include "svc/sw/ormkil/K40SwSvc.h"

#include "svc/sw/SwModelRows.h"

namespace Hal {

namespace {

// Both replace the base's edges of the same name, which lead to SW_3.
constexpr EdgeRow kEdges[] = {
    {"6.4", SW_5671, "3.4", SW_5692_2, SwSvc::EDGE_LINK},
    {"3.4", SW_5692_2, "4.1", SW_5671},
};

}  // namespace

K40SwSvc::K40SwSvc(PciSource const& pci) : Base1025SwSvc(pci) {
    modEdges();
}

K40SwSvc::~K40SwSvc() = default;

void K40SwSvc::modEdges() {
    putEdges(edges, kEdges);
}

}  // namespace Hal

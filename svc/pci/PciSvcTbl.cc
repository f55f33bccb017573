#include "svc/pci/PciSvcTbl.h"

#include <cstring>

#include "guest/NimboPciSvc.h"
#include "svc/pci/BladePciSvcs.h"
#include "svc/pci/ChipsetPciSvcs.h"
#include "svc/pci/KSeriesPciSvcs.h"
#include "svc/pci/PatternPciSvcs.h"
#include "svc/pci/RSeriesPciSvcs.h"

namespace Hal {

namespace {

template <class T>
PciSvc* svc(PciSource const& source) {
    return new T(source);
}

}  // namespace

#define PCI_SVC(id, T) \
    { id, #T, svc<T> }

const PciSvcRow kPciSvcRows[] = {
    PCI_SVC("Q612ch4Za1", Q612Za1PciSvc),
    PCI_SVC("Q612ch4Ru2", Q612Za1PciSvc),
    PCI_SVC("Q612ch5Ru2", Q612Za1PciSvc),
    PCI_SVC("Q612ch6Ru2", Q612Za1PciSvc),
    PCI_SVC("Q916c1Ru2", Q916Ru2PciSvc),
    PCI_SVC("Q852c1Ru2", Q916Ru2PciSvc),
    PCI_SVC("Q274", Q274PciSvc),
    PCI_SVC("Q274A", Q274PciSvc),
    PCI_SVC("Q274B", Q274PciSvc),
    PCI_SVC("Q274P2", Q274PciSvc),
    PCI_SVC("Q274P2A", Q274PciSvc),
    PCI_SVC("Q274P2B", Q274PciSvc),
    PCI_SVC("Q709", Q274PciSvc),
    PCI_SVC("Q709P2", Q274PciSvc),
    PCI_SVC("Q665", Q665PciSvc),
    PCI_SVC("Q665P2", Q665PciSvc),

    PCI_SVC("R363", R363PciSvc),
    PCI_SVC("R728", R728PciSvc),
    PCI_SVC("R651", R651PciSvc),
    PCI_SVC("R916", R916PciSvc),
    PCI_SVC("R42", R42PciSvc),
    PCI_SVC("R549", GalmuthPciSvc),
    PCI_SVC("R385", GalmuthPciSvc),

    PCI_SVC("K586", K586PciSvc),
    PCI_SVC("K651", K651PciSvc),
    PCI_SVC("K916", K916PciSvc),
    PCI_SVC("K385", K385PciSvc),
    PCI_SVC("M363", M363PciSvc),
    PCI_SVC("M728", M363PciSvc),
    PCI_SVC("M637", M637PciSvc),

    PCI_SVC("R612", Base1424PciSvc),
    PCI_SVC("R78", Base1424PciSvc),
    PCI_SVC("R78a", Base1424PciSvc),
    PCI_SVC("K49", Base5237PciSvc),
    PCI_SVC("K49a", Base5237PciSvc),
    PCI_SVC("K23", Base5237PciSvc),
    PCI_SVC("K91", Base5237PciSvc),
    PCI_SVC("K40", Base9523PciSvc),
    PCI_SVC("K53", Base9523PciSvc),
    PCI_SVC("K34", Base9523PciSvc),
    PCI_SVC("K637", K637PciSvc),
    PCI_SVC("K55S2721", K55PciSvc),
    PCI_SVC("K55S2882", K55aPciSvc),

    PCI_SVC("K76", K76PciSvc),
    PCI_SVC("Y612", VirtPciSvc),
    PCI_SVC("R92", Gv867PciSvc),
    PCI_SVC("K612", Gv157PciSvc),
    PCI_SVC("M612", Gv279PciSvc),
    PCI_SVC("Y637", NimboPciSvc),
};

#undef PCI_SVC

const size_t kPciSvcRowCount = sizeof kPciSvcRows / sizeof kPciSvcRows[0];

const PciSvcRow* findPciSvcRow(const char* id) {
    for (size_t i = 0; i < kPciSvcRowCount; ++i) {
        if (std::strcmp(kPciSvcRows[i].id, id) == 0) {
            return &kPciSvcRows[i];
        }
    }
    return nullptr;
}

}  // namespace Hal

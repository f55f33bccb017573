/*
 * Maps each PCI service class name to a function that constructs it, and finds a row by name. The
 * PCI_SVC macro turns the class into a string for the row's key and instantiates svc<T> as its
 * maker.
 */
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

#define PCI_SVC(T) \
    { #T, svc<T> }

const PciSvcRow kPciSvcRows[] = {
    PCI_SVC(Q612Za1PciSvc),
    PCI_SVC(Q916Ru2PciSvc),
    PCI_SVC(Q274PciSvc),
    PCI_SVC(Q665PciSvc),
    PCI_SVC(R363PciSvc),
    PCI_SVC(R728PciSvc),
    PCI_SVC(R651PciSvc),
    PCI_SVC(R916PciSvc),
    PCI_SVC(R42PciSvc),
    PCI_SVC(GalmuthPciSvc),
    PCI_SVC(K586PciSvc),
    PCI_SVC(K651PciSvc),
    PCI_SVC(K916PciSvc),
    PCI_SVC(K385PciSvc),
    PCI_SVC(M363PciSvc),
    PCI_SVC(M637PciSvc),
    PCI_SVC(Base1424PciSvc),
    PCI_SVC(Base5237PciSvc),
    PCI_SVC(Base9523PciSvc),
    PCI_SVC(K637PciSvc),
    PCI_SVC(K55PciSvc),
    PCI_SVC(K55aPciSvc),
    PCI_SVC(K657PciSvc),
    PCI_SVC(K657P3PciSvc),
    PCI_SVC(K76PciSvc),
    PCI_SVC(VirtPciSvc),
    PCI_SVC(Gv867PciSvc),
    PCI_SVC(Gv157PciSvc),
    PCI_SVC(Gv279PciSvc),
    PCI_SVC(NimboPciSvc),
};

#undef PCI_SVC

// Counted from the array itself, so adding a row needs no other change.
const size_t kPciSvcRowCount = sizeof kPciSvcRows / sizeof kPciSvcRows[0];

// A linear strcmp scan in which the first row with an equal name wins; svcClass must not be null.
const PciSvcRow* findPciSvcRow(const char* svcClass) {
    for (size_t i = 0; i < kPciSvcRowCount; ++i) {
        if (std::strcmp(kPciSvcRows[i].svcClass, svcClass) == 0) {
            return &kPciSvcRows[i];
        }
    }
    return nullptr;
}

}  // namespace Hal

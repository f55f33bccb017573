/*
 * The message texts that the PCI error types print.
 */
#include "dev/pci/PciDevErr.h"

namespace Hal {

char const pciDev[] = "Pci Device";
char const pciDevIo[] = "PCI I/O Error";
char const pciDevNotFnd[] = "PCI device not found";
char const pciDevMemory[] = "PCI Out Of Memory Error";

}  // namespace Hal

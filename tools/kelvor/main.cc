// kelvor: the blade and chassis utility. The program is its library's entry
// with the firmware manager compiled in.
#include "tools/common/FwmCalls.h"
#include "tools/kelvor/KelvorEntry.h"

int main(int argc, char** argv) {
    return Kelvor::run(argc, argv, HalTools::FwmCalls::real());
}

/*
 * Entry point that hands the command-line arguments to Quillet::quillet_main.
 */
#include "tools/common/FwmCalls.h"
#include "tools/quillet/Quillet.h"

int main(int argc, char** argv) {
    // The value quillet_main returns becomes the process exit status.
    return Quillet::quillet_main(argc, argv, HalTools::FwmCalls::real());
}

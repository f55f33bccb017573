/*
 * Defines the model rows of the management-processor generation and the table that lists them.
 * Each row gives a loader name, a BIOS image prefix, two version tokens, two flags and an optional
 * ARM board array with its length. TKVBaseLoaderSvc copies a row into its own fields at
 * construction. The R363, R728 and R916 rows list no boards, so their passes check no ARM board.
 */
#include "svc/loader/tkv/TKVLoaderModels.h"

namespace Hal {

namespace {

// Each board value here has a row in the board table of TKVFwUpdater.cc, which gives its locales
// and FPGA kind; a value without a row would be checked at locales 0 as a QBRXE.
const ArmBoardRow kPendrax2Boards[] = {{3, "pendrax2 mainboard", "/usr/firmware/qbrxe"}};
const ArmBoardRow kK586Boards[] = {{1, "caldrix mainboard", "/usr/firmware/virtex5_v1_4xnl"}};
const ArmBoardRow kK651Boards[] = {{1, "caldrix mainboard", "/usr/firmware/virtex5_v2_8xnl"}};
// The mainboard and the KZR board use different image directories and board values, so each is
// checked with its own images.
const ArmBoardRow kK916Boards[] = {
    {1, "turbo caldrix mainboard", "/usr/firmware/virtex5_v2_8xnl"},
    {2, "turbo caldrix KZR", "/usr/firmware/KZR"},
};
const ArmBoardRow kM637Boards[] = {{4, "kivrano mainboard", "/usr/firmware/kivrano"}};
// The two KZR boards share their images; the board value tells their FPGAs apart.
const ArmBoardRow kTurboKivranoBoards[] = {
    {4, "turbo kivrano mainboard", "/usr/firmware/kivrano"},
    {5, "turbo kivrano KZR0", "/usr/firmware/KZR"},
    {6, "turbo kivrano KZR1", "/usr/firmware/KZR"},
};

// The array length is deduced at compile time, so each boardCount always matches its array; for
// example, kTurboKivranoBoards gives 3.
template <std::size_t N>
constexpr std::size_t countOf(ArmBoardRow const (&)[N]) {
    return N;
}

}  // namespace

const TKVLoaderModel kR363Loader = {"R363LoaderSvc", "r363-bios-3546-", "build: ", "BIOS S", true,
                                    false,           nullptr,           0};
const TKVLoaderModel kR728Loader = {"R728LoaderSvc", "r728-bios-2580-", "build: ", "BIOS S", true,
                                    false,           nullptr,           0};
const TKVLoaderModel kR651Loader = {"R651LoaderSvc", "r651-bios-3708-61-",    "build: ", "", true, true,
                                    kPendrax2Boards, countOf(kPendrax2Boards)};
const TKVLoaderModel kR916Loader = {
    "R916LoaderSvc", "r916-bios-9297-61-", "Ver:R1.00.W", "", false, false, nullptr, 0};
const TKVLoaderModel kK586Loader = {"K586LoaderSvc", "caldrix-bios-5607-61-", "Build: ", "", true, true,
                                    kK586Boards,     countOf(kK586Boards)};
const TKVLoaderModel kK651Loader = {"K651LoaderSvc", "caldrix-bios-8786-61-", "Build: ", "", true, true,
                                    kK651Boards,     countOf(kK651Boards)};
const TKVLoaderModel kK916Loader = {"K916LoaderSvc", "caldrix-bios-5596-61-", "Build: ", "", true, true,
                                    kK916Boards,     countOf(kK916Boards)};
const TKVLoaderModel kM637Loader = {"M637LoaderSvc", "kivrano-bios-2134-61-", "Build: ", "", true, true,
                                    kM637Boards,     countOf(kM637Boards)};
// M363 and M728 share one board array and differ only in their loader name and BIOS image prefix.
const TKVLoaderModel kM363Loader = {
    "M363LoaderSvc",     "kivrano-bios-8461-61-",     "Build: ", "", true, true,
    kTurboKivranoBoards, countOf(kTurboKivranoBoards)};
const TKVLoaderModel kM728Loader = {
    "M728LoaderSvc",     "kivrano-bios-1108-61-",     "Build: ", "", true, true,
    kTurboKivranoBoards, countOf(kTurboKivranoBoards)};

// Returns all ten models from a function-local static array and sets count from that array's size;
// a model left out of kAll is not listed.
const TKVLoaderModel* const* tkvLoaderModels(std::size_t& count) {
    static const TKVLoaderModel* const kAll[] = {&kR363Loader, &kR728Loader, &kR651Loader, &kR916Loader,
                                                 &kK586Loader, &kK651Loader, &kK916Loader, &kM637Loader,
                                                 &kM363Loader, &kM728Loader};
    count = sizeof kAll / sizeof kAll[0];
    return kAll;
}

}  // namespace Hal

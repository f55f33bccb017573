// brannock's entry, its board table and each kind's sequence of state calls.
#include "tools/brannock/Brannock.h"

#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <string>
#include <utility>

#include "fwm/fwm_lib.h"
#include "tools/common/Complain.h"

namespace Brannock {

BoardRow const board_table[] = {
    {0x61, 1, "Q612"},  {0x6F, 7, "Q916"},  {0x78, 7, "Q852"},  {0x77, 11, "Q665"},
    {0x7F, 10, "Q274"}, {0x85, 10, "Q709"}, {0x6E, 3, "R651"},  {0x69, 4, "K586"},
    {0x6B, 5, "K651"},  {0x73, 6, "K916"},  {0x87, 12, "K665"}, {0x8F, 13, "K385"},
    {0x72, 8, "M637"},  {0x74, 9, "M363"},  {0x7A, 9, "M728"},  {0, 0, "xxxx"},
};

namespace {

char const kFw[] = "/usr/firmware";

// Devices: fpga, locale, index, transport, image directory, ARM board.
StateCall const kKind1[] = {
    {FWM_FPGA_PIC, PIC_LOCALE_MEZZ, 0, FWM_TRANSPORT_PP, kFw, 0},
    {FWM_FPGA_PIC, PIC_LOCALE_MAIN, 0, FWM_TRANSPORT_PP, kFw, 0},
    {FWM_FPGA_QBRX, PIC_LOCALE_MEZZ, 2, FWM_TRANSPORT_PP, "/usr/firmware/virtex4_v1_4xnl", 0},
    {FWM_FPGA_QBRX, PIC_LOCALE_MAIN, 1, FWM_TRANSPORT_PP, "/usr/firmware/virtex4_v1_4xnl", 0},
    {FWM_FPGA_TRQ, PIC_LOCALE_MEZZ, 0, FWM_TRANSPORT_PP, kFw, 0},
};
StateCall const kKind7[] = {
    {FWM_FPGA_PIC, PIC_LOCALE_MEZZ, 0, FWM_TRANSPORT_PP, kFw, 0},
    {FWM_FPGA_PIC, PIC_LOCALE_MAIN, 0, FWM_TRANSPORT_PP, kFw, 0},
    {FWM_FPGA_QBRX, PIC_LOCALE_MEZZ, 2, FWM_TRANSPORT_PP, "/usr/firmware/virtex5_faldun", 0},
    {FWM_FPGA_QBRX, PIC_LOCALE_MAIN, 1, FWM_TRANSPORT_PP, "/usr/firmware/virtex4_v2_4xnl", 0},
    {FWM_FPGA_TRQ24, PIC_LOCALE_MEZZ, 1, FWM_TRANSPORT_PP, "/usr/firmware/trq24", 0},
};
StateCall const kKind3[] = {
    {FWM_FPGA_ARM, PIC_LOCALE_MAIN, 0, FWM_TRANSPORT_SERIAL, "/usr/firmware/qbrxe", 3},
    {FWM_FPGA_QBRXE, PIC_LOCALE_MAIN, 1, FWM_TRANSPORT_SERIAL, "/usr/firmware/qbrxe", 3},
};
StateCall const kKind4[] = {
    {FWM_FPGA_ARM, PIC_LOCALE_MAIN, 0, FWM_TRANSPORT_SERIAL, kFw, 1},
    {FWM_FPGA_QBRX, PIC_LOCALE_MAIN, 1, FWM_TRANSPORT_SERIAL, "/usr/firmware/virtex5_v1_4xnl", 1},
};
StateCall const kKind5[] = {
    {FWM_FPGA_ARM, PIC_LOCALE_MAIN, 0, FWM_TRANSPORT_SERIAL, kFw, 1},
    {FWM_FPGA_QBRX, PIC_LOCALE_MAIN, 1, FWM_TRANSPORT_SERIAL, "/usr/firmware/virtex5_v2_8xnl", 1},
};
StateCall const kKind6[] = {
    {FWM_FPGA_ARM, PIC_LOCALE_MAIN, 0, FWM_TRANSPORT_SERIAL, kFw, 1},
    {FWM_FPGA_QBRX, PIC_LOCALE_MAIN, 1, FWM_TRANSPORT_SERIAL, "/usr/firmware/virtex5_v2_8xnl", 1},
    {FWM_FPGA_ARM, PIC_LOCALE_MEZZ, 0, FWM_TRANSPORT_SERIAL, kFw, 2},
    {FWM_FPGA_QBRXE, PIC_LOCALE_MEZZ, 1, FWM_TRANSPORT_SERIAL, "/usr/firmware/KZR", 2},
};
StateCall const kKind8[] = {
    {FWM_FPGA_ARM, PIC_LOCALE_MAIN, 0, FWM_TRANSPORT_SERIAL, kFw, 4},
    {FWM_FPGA_QBRX, PIC_LOCALE_MAIN, 1, FWM_TRANSPORT_SERIAL, "/usr/firmware/kivrano", 4},
};
StateCall const kKind9[] = {
    {FWM_FPGA_ARM, PIC_LOCALE_MAIN, 0, FWM_TRANSPORT_SERIAL, kFw, 4},
    {FWM_FPGA_QBRX, PIC_LOCALE_MAIN, 1, FWM_TRANSPORT_SERIAL, "/usr/firmware/kivrano", 4},
    {FWM_FPGA_ARM, PIC_LOCALE_MEZZ, 0, FWM_TRANSPORT_SERIAL, kFw, 5},
    {FWM_FPGA_QBRXE, PIC_LOCALE_MEZZ, 1, FWM_TRANSPORT_SERIAL, "/usr/firmware/KZR", 5},
    {FWM_FPGA_ARM, PIC_LOCALE_MEZZ2, 0, FWM_TRANSPORT_SERIAL, kFw, 6},
    {FWM_FPGA_QBRXE, PIC_LOCALE_MEZZ2, 2, FWM_TRANSPORT_SERIAL, "/usr/firmware/KZR", 6},
};
StateCall const kKind10[] = {
    {FWM_FPGA_ARM, PIC_LOCALE_MAIN, 0, FWM_TRANSPORT_SERIAL, kFw, 8},
    {FWM_FPGA_QBRXE2, PIC_LOCALE_MAIN, 1, FWM_TRANSPORT_SERIAL, "/usr/firmware/qbrxe2_mibrel", 8},
    {FWM_FPGA_QBRXE2, PIC_LOCALE_MEZZ, 2, FWM_TRANSPORT_SERIAL, "/usr/firmware/qbrxe2_mibrel", 8},
};
StateCall const kKind11[] = {
    {FWM_FPGA_ARM, PIC_LOCALE_MAIN, 0, FWM_TRANSPORT_LOP, kFw, 7},
    {FWM_FPGA_QBRXE2, PIC_LOCALE_MAIN, 1, FWM_TRANSPORT_LOP, "/usr/firmware/qbrxe2_ulvareth", 7},
};
// The ARM board 9 pair (kinds 12 and 13).
StateCall const kOstravinPair[] = {
    {FWM_FPGA_ARM, PIC_LOCALE_MAIN, 0, FWM_TRANSPORT_LOP, kFw, 9},
    {FWM_FPGA_QBRXE2, PIC_LOCALE_MAIN, 1, FWM_TRANSPORT_LOP, "/usr/firmware/qbrxe2_ostravin", 9},
};
StateCall const kKind13Rest[] = {
    {FWM_FPGA_QBRXE2, PIC_LOCALE_MEZZ, 2, FWM_TRANSPORT_SERIAL, "/usr/firmware/qbrxe2_ostravin", 9},
};

struct Sequence {
    uint32_t kind;
    bool ostravinPair;  // the pair runs before the calls
    StateCall const* calls;
    unsigned count;
};
template <unsigned N>
constexpr Sequence seq(uint32_t kind, StateCall const (&calls)[N], bool pair = false) {
    return Sequence{kind, pair, calls, N};
}
Sequence const kSequences[] = {
    seq(1, kKind1),
    seq(7, kKind7),
    seq(3, kKind3),
    seq(4, kKind4),
    seq(5, kKind5),
    seq(6, kKind6),
    seq(8, kKind8),
    seq(9, kKind9),
    seq(10, kKind10),
    seq(11, kKind11),
    Sequence{12, true, nullptr, 0},
    seq(13, kKind13Rest, true),
};

// A refused command line; a device whose transport did not open or that
// did not answer.
int const kStatusRefused = 1;
int const kStatusUnreached = 255;

char const kProgram[] = "brannock";

// What each transport is to the user. The lights-out processor is a TCP
// peer: its address is said, since no fixture root moves it.
std::string transportName(FWM_TRANSPORT_T transport) {
    switch (transport) {
        case FWM_TRANSPORT_PP:
            return "the parallel port";
        case FWM_TRANSPORT_SERIAL:
            return "the ARM board's serial line";
        case FWM_TRANSPORT_LOP:
            return "the lights-out processor (TCP " FWM_LOP_ADDRESS " port " + std::to_string(FWM_LOP_PORT) +
                   ")";
        default:
            return "transport " + std::to_string(transport);
    }
}

// The device a call asks before any other, which the devices of the calls
// with the same key are behind: on the parallel port the loader PIC of the
// call's position (the FPGA PIC itself, the flash of the FPGAs there; the
// TRQ's own register, on the port's FPGA selection, is read by the last
// call of its board), on the serial line the ARM board's loader, on the
// lights-out link its one agent.
typedef std::pair<FWM_TRANSPORT_T, int> DeviceKey;

DeviceKey firstAsked(StateCall const& c) {
    switch (c.transport) {
        case FWM_TRANSPORT_PP:
            return {c.transport, c.locale};
        case FWM_TRANSPORT_SERIAL:
            return {c.transport, c.armBoard};
        default:
            return {c.transport, 0};
    }
}

// One pass over a board's devices: what standard error said already, and
// the devices that took their transport and did not answer.
struct Pass {
    std::set<std::string> said;
    std::set<DeviceKey> silent;
    bool failed = false;

    void say(std::string const& line) {
        if (said.insert(line).second) {
            HalTools::complain(kProgram, "%s", line.c_str());
        }
    }
};

// What kept a device from being reached: the device or node its transport
// needs, where the manager can tell that it is missing, else the transport.
std::string unreachedLine(StateCall const& c, HalTools::FwmCalls const& fwm) {
    char what[256] = "";
    if (fwm.transport_missing(c.transport, c.armBoard, what, sizeof what) != 0) {
        return what;
    }
    return "could not reach " + transportName(c.transport);
}

// Names each device behind the call's transport that did not answer.
void saySilent(StateCall const& c, HalTools::FwmCalls const& fwm, Pass& pass) {
    char what[256] = "";
    int nth = 0;
    for (; fwm.silent_device(c.transport, c.armBoard, nth, what, sizeof what) != 0; ++nth) {
        pass.say(std::string(what) + " does not answer");
    }
    if (nth == 0) {
        pass.say("a device on " + transportName(c.transport) + " does not answer");
    }
}

// Prints each device's state; a device that cannot be reached prints its
// own line, and the next one is shown all the same. Once a device has let
// a request run out of its wait, the devices behind it are left out: each
// of them would cost the wait again, for nothing.
void runCalls(StateCall const* calls, unsigned count, HalTools::FwmCalls const& fwm, Pass& pass) {
    for (unsigned i = 0; i < count; ++i) {
        StateCall const& c = calls[i];
        if (pass.silent.count(firstAsked(c)) != 0) {
            continue;
        }
        int const state = fwm.print_state(c.fpga, c.locale, c.index, c.transport, c.imageDir, c.armBoard);
        if (state == FWM_STATE_SHOWN) {
            continue;
        }
        pass.failed = true;
        if (state == FWM_STATE_SILENT) {
            pass.silent.insert(firstAsked(c));
            saySilent(c, fwm, pass);
        } else {
            pass.say(unreachedLine(c, fwm));
        }
    }
}

void tabs(int n) {
    for (int i = 0; i < n; ++i) {
        std::printf("\t");
    }
}

BoardRow const* findBoard(char const* id) {
    for (BoardRow const* row = board_table; row->kind != 0; ++row) {
        if (strcasecmp(row->id, id) == 0) {
            return row;
        }
    }
    return nullptr;
}

int run(int argc, char** argv, HalTools::FwmCalls const& fwm) {
    bool usage = argc < 2;
    bool refused = false;
    uint32_t kind = 0;
    // Options are taken afresh on every run.
    optind = 0;
    for (;;) {
        // getopt sets it for the options it complains of, not for "-?".
        optopt = 0;
        int const c = getopt(argc, argv, "b:d?");
        if (c == -1) {
            break;
        }
        switch (c) {
            case 'b': {
                BoardRow const* row = findBoard(optarg);
                if (row == nullptr) {
                    std::printf("Invalid board type %s. Board not selected.\n", optarg);
                    print_board_types(0);
                    HalTools::complain(kProgram, "-b: '%s' is not a board type", optarg);
                    return kStatusRefused;
                }
                std::printf("Selected board type %s.\n", row->id);
                kind = row->kind;
                break;
            }
            case 'd':
                std::printf("Option -d not required.\n");
                break;
            default:
                usage = true;
                refused = refused || optopt != 0;
                break;
        }
    }
    // A word that is no option is refused, also beside a request for the
    // usage.
    bool const stray = !refused && optind < argc;
    if (usage) {
        print_usage();
    }
    if (stray) {
        HalTools::complain(kProgram, "'%s' is not an option (brannock -b boardtype)", argv[optind]);
        return kStatusRefused;
    }
    if (usage) {
        return refused ? kStatusRefused : 0;
    }
    return print_board_state(kind, fwm);
}

}  // namespace

void print_board_types(int indent) {
    tabs(indent);
    std::printf("Supported board types include:\n");
    for (BoardRow const* row = board_table; row->kind != 0; ++row) {
        tabs(indent);
        std::printf("\t%s\n", row->id);
    }
}

void print_usage() {
    std::printf("Usage:\tbrannock [-b boardtype]\n");
    std::printf("\t-b [boardtype]\t- Select board type to display\n");
    print_board_types(1);
}

int print_board_state(uint32_t kind, HalTools::FwmCalls const& fwm) {
    Pass pass;
    for (Sequence const& s : kSequences) {
        if (s.kind != kind) {
            continue;
        }
        if (s.ostravinPair) {
            runCalls(kOstravinPair, sizeof kOstravinPair / sizeof kOstravinPair[0], fwm, pass);
        }
        runCalls(s.calls, s.count, fwm, pass);
        return pass.failed ? kStatusUnreached : 0;
    }
    return 0;
}

int brannock_main(int argc, char** argv, HalTools::FwmCalls const& fwm) {
    int const status = run(argc, argv, fwm);
    std::fflush(stdout);
    return status;
}

}  // namespace Brannock

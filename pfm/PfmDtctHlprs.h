#ifndef HAL_PFM_PFMDTCTHLPRS_H
#define HAL_PFM_PFMDTCTHLPRS_H

#include <cstdint>
#include <exception>
#include <map>
#include <string>

#include "core/LogDev.h"
#include "core/NotInitialized.h"
#include "pfm/PfmDtctInst.h"

// Base of every board detector: the fixed detection sequence, the /BOARD
// cache and the detection state. A detector lives for one detection; its
// members are the state the sequence and the detector's probes share, and
// tests read them.
class PfmDtctHlprs {
public:
    PfmDtctHlprs(bool dtctBoardFirst, bool fwRecoveryOnFail, bool hasMezz, bool cacheType);
    virtual ~PfmDtctHlprs();
    PfmDtctHlprs(PfmDtctHlprs const&) = delete;
    PfmDtctHlprs& operator=(PfmDtctHlprs const&) = delete;

    // Probes the board: fills board, pfmFullName and what else the detector
    // needs; a failure is thrown as a standard exception.
    virtual void pfmDtctBoard() = 0;
    // Takes the values of the cache that the detector accepts; true when the
    // cache fully identifies the platform.
    virtual bool pfmHwFileRead() = 0;
    // Only for detectors whose switches call them: these bodies stop the
    // process, naming the operation.
    virtual void pfmDtctMezz();
    virtual void pfmFwRecovery();

    // The detection sequence. The outcome is in dtctDone and the members;
    // only a failure of pfmFwRecovery (or of a log callback) passes out.
    void doDtctHlpr();
    // Reads hwFile into `keys` (entries already there keep their values);
    // true when it was opened and holds a non-empty "board" value.
    bool rdHwFileHlpr(std::map<std::string, std::string>& keys);
    // Replaces hwFile with the lines the switches select.
    void wrHwFileHlpr();
    // Runs the sequence unless it already completed; `result` gets
    // pfmFullName, and true when that is non-empty.
    bool getPfmFullNameHlpr(std::string& result);
    bool getPfmFullNameHlpr(char const* baseId, std::string& result);

    bool dtctBoardFirst;
    bool fwRecoveryOnFail;
    bool hasMezz;
    bool cacheType;
    bool dtctDone;
    uint16_t boardRev;
    std::string board;
    // Named as the system knows it (log lines say "/BOARD"); opened rooted.
    std::string hwFile;
    std::string mezz;
    std::string pfmFullName;
    std::string pfmBaseId;
};

// Runs detector T with the switches of its instance row and returns the full
// platform identifier; any failure is logged and thrown as NotInitialized.
template <class T>
std::string dtctPfm() {
    try {
        Hal::PfmDtctInst const& inst = Hal::pfmDtctInst(T::kInstName);
        std::string result;
        bool found = false;
        {
            T det(inst.dtctBoardFirst, inst.fwRecoveryOnFail, inst.hasMezz, inst.cacheType);
            found = inst.baseId != nullptr ? det.getPfmFullNameHlpr(inst.baseId, result)
                                           : det.getPfmFullNameHlpr(result);
        }
        if (!found) {
            throw NotInitialized();
        }
        Hal::LogDev::Ostream os;
        os(Hal::LOG_LVL_DEBUG, nullptr, 0, true) << "pfmid = " << result << std::endl;
        return result;
    } catch (std::exception const& e) {
        Hal::LogDev::Ostream os;
        os(Hal::LOG_LVL_ERR, nullptr, 0, true) << "Platform detection failed: " << e.what() << std::endl;
        throw NotInitialized();
    }
}

#endif

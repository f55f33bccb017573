#ifndef HAL_BENCH_RATIOREPORTER_H
#define HAL_BENCH_RATIOREPORTER_H

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <iomanip>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace HalBench {

// One line of the closing table: `measured` as a multiple of `floor`, both
// benchmark names as Google Benchmark reports them.
struct RatioRow {
    std::string label;
    std::string measured;
    std::string floor;
};

// Console output as usual, then each measured time as a multiple of the floor
// measured in the same run, so the figures hold across machines.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter(std::string title, std::vector<RatioRow> rows, int precision)
        : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_None),  // colours only on a terminal
          m_title(std::move(title)),
          m_rows(std::move(rows)),
          m_precision(precision) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (!run.error_occurred && run.run_type == Run::RT_Iteration) {
                m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
            }
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::ostream& out = GetOutputStream();
        out << "\n" << m_title << "\n";
        for (const RatioRow& row : m_rows) {
            auto floor = m_times.find(row.floor);
            auto t = m_times.find(row.measured);
            if (floor == m_times.end() || t == m_times.end() || floor->second <= 0) {
                continue;
            }
            out << std::left << std::setw(28) << row.label << std::fixed << std::setprecision(m_precision)
                << t->second / floor->second << "x\n";
        }
    }

private:
    std::string m_title;
    std::vector<RatioRow> m_rows;
    int m_precision;
    std::map<std::string, double> m_times;
};

}  // namespace HalBench

#endif

#ifndef HAL_TESTS_STDSTREAMCAPTURE_H
#define HAL_TESTS_STDSTREAMCAPTURE_H

// What the process prints through a C standard stream while the object
// lives: the stream variable is swapped for a file of the capture's own
// (descriptors 1 and 2 are left alone, so sanitizer reports still show).
// A thread that prints through the stream must be started after the
// capture and ended before it goes.

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "TestFiles.h"

namespace HalTest {

class StdStreamCapture {
public:
    // `stream` is `stdout` or `stderr`.
    explicit StdStreamCapture(std::FILE*& stream)
        : m_stream(stream),
          m_path(m_dir.file("captured")),
          m_p_file(std::fopen(m_path.c_str(), "w+")),
          m_p_saved(stream) {
        std::fflush(stream);
        stream = m_p_file;
    }
    ~StdStreamCapture() {
        m_stream = m_p_saved;
        std::fclose(m_p_file);
    }
    StdStreamCapture(StdStreamCapture const&) = delete;
    StdStreamCapture& operator=(StdStreamCapture const&) = delete;

    std::string text() {
        std::fflush(m_p_file);
        return readFile(m_path);
    }
    // The text's lines, without their line feeds.
    std::vector<std::string> lines() {
        std::vector<std::string> out;
        std::istringstream in(text());
        for (std::string line; std::getline(in, line);) {
            out.push_back(line);
        }
        return out;
    }

private:
    std::FILE*& m_stream;
    TempDir m_dir;
    std::string m_path;
    std::FILE* m_p_file;
    std::FILE* m_p_saved;
};

class StdoutCapture : public StdStreamCapture {
public:
    StdoutCapture() : StdStreamCapture(stdout) {}
};

class StderrCapture : public StdStreamCapture {
public:
    StderrCapture() : StdStreamCapture(stderr) {}
};

}  // namespace HalTest

#endif

#ifndef HAL_BASE_COMMANDRUNNER_H
#define HAL_BASE_COMMANDRUNNER_H

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace Hal {
namespace Cmd {

// The one place where the system hands a command line to a shell. Tests swap
// in a RecordingRunner to see the lines without running them.
class Runner {
public:
    virtual ~Runner();
    // Runs `cmd` through the shell (bash -c) to its end; returns the exit status, or a
    // negative value when the shell could not be started (errno tells why) or was killed.
    virtual int system(std::string const& cmd) = 0;
    // As system(), and collects what the command wrote to standard output.
    virtual int fork(std::string const& cmd, std::string& output) = 0;
};

class ShellRunner : public Runner {
public:
    int system(std::string const& cmd) override;
    int fork(std::string const& cmd, std::string& output) override;
};

// Records every command line; answers with a status and output that the test
// sets, by default 0 and empty. A status set for one exact line overrides the
// default for that line, so any step of a sequence can be made to fail.
class RecordingRunner : public Runner {
public:
    int system(std::string const& cmd) override;
    int fork(std::string const& cmd, std::string& output) override;

    std::vector<std::string> commands();
    void clear();
    void setResult(int status, std::string const& output = std::string());
    void setResultFor(std::string const& cmd, int status);

private:
    int statusFor(std::string const& cmd) const;

    std::mutex m_mutex;
    std::vector<std::string> m_commands;
    int m_status = 0;
    std::string m_output;
    std::map<std::string, int> m_byLine;
};

Runner& runner();
// Installs `r` (not owned), or the shell runner again with nullptr.
void setRunner(Runner* r);

class ScopedRecordingRunner {
public:
    ScopedRecordingRunner() { setRunner(&m_rec); }
    ~ScopedRecordingRunner() { setRunner(nullptr); }
    ScopedRecordingRunner(ScopedRecordingRunner const&) = delete;
    ScopedRecordingRunner& operator=(ScopedRecordingRunner const&) = delete;
    RecordingRunner& rec() { return m_rec; }

private:
    RecordingRunner m_rec;
};

// Quotes `arg` for /bin/sh so that it stays one word whatever it holds.
std::string shellQuote(std::string const& arg);

}  // namespace Cmd
}  // namespace Hal

#endif

// The orvex-sim program as a child process: started with its arguments, its first line (the
// pty's path or the Telnet port) read, its log kept in a file, stopped by its pid.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class SimProcess {
  public:
    SimProcess() = default;
    ~SimProcess() { Stop(); }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // Starts the program with --verbose, its log going to sLogPath; false when it could not
    // be started or printed no first line.
    bool Start(const std::vector<std::string>& args, const std::string& sLogPath);
    // SIGTERM and wait; harmless when not running.
    void Stop();
    const std::string& FirstLine() const { return sFirstLine; }
    // The command lines the shell executed so far, in order (from its log).
    std::vector<std::string> Lines() const;
    std::string Log() const;

  private:
    pid_t pid = -1;
    std::string sFirstLine;
    std::string sLog;
};

// Bytes of every value in a sequence that does not repeat within a transfer block, starting
// with a printable byte (a received file's leading CR, LF and NUL bytes belong to the
// shell's line end).
std::string BinaryPattern(std::size_t nLen, unsigned nSeed);
std::string ReadWholeFile(const std::string& sPath);
void WriteWholeFile(const std::string& sPath, const std::string& sData);
// Where two byte strings first differ; npos when they are equal.
std::size_t FirstDifference(const std::string& a, const std::string& b);

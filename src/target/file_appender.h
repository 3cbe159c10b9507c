// A Receive's PC file, written on a thread of its own: the receive path hands its data over
// and goes on, so the disk's pace and the system calls stay off the main thread. The bytes
// reach the file in the order handed over; after the first failed write nothing more is
// written.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

struct FileAppender;

struct FileAppenderStop {
    void operator()(FileAppender* a) const;
};
using FileAppenderPtr = std::unique_ptr<FileAppender, FileAppenderStop>;

// Takes over the open file (closed by the finish, or here when null is returned for want of
// memory). Without a thread of its own the appender writes at once.
FileAppenderPtr StartFileAppender(std::FILE* f);
// Queues the bytes; waits while much is still unwritten, so that a slow disk slows the
// receive down rather than filling the memory.
void AppendToFile(FileAppender* a, const char* pData, std::size_t nCount);
// A write has failed: what was handed over after it is lost.
bool FileAppenderFailed(FileAppender* a);
// The bytes in the file so far.
std::int64_t FileAppenderWritten(FileAppender* a);
// Writes what is queued and closes the file; true when every byte and the close went
// through. Later calls return the same.
bool FinishFileAppender(FileAppender* a);

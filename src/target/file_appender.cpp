#include "target/file_appender.h"

#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Enough for a fast line to stream on while the disk catches up with a moment's stall.
constexpr std::size_t APPEND_QUEUE_MAX = 16 * 1024 * 1024;

} // namespace

struct FileAppender {
    std::FILE* f = nullptr;
    std::thread writer;
    std::mutex lock;
    std::condition_variable cvWork; // data queued or the finish asked for
    std::condition_variable cvRoom; // the queue was taken
    std::vector<char> queued;
    bool bStop = false;
    bool bFailed = false;
    bool bFinished = false;
    bool bResult = false;
    std::int64_t nWritten = 0;
};

namespace {

bool WriteBlock(FileAppender* a, const char* pData, std::size_t nCount) {
    return std::fwrite(pData, 1, nCount, a->f) == nCount && std::fflush(a->f) == 0;
}

void AppenderThread(FileAppender* a) {
    std::vector<char> block;
    std::unique_lock<std::mutex> guard(a->lock);
    for (;;) {
        a->cvWork.wait(guard, [a] { return !a->queued.empty() || a->bStop; });
        if (a->queued.empty()) break;
        block.swap(a->queued);
        bool bFailed = a->bFailed;
        guard.unlock();
        a->cvRoom.notify_all();
        bool bOk = !bFailed && WriteBlock(a, block.data(), block.size());
        guard.lock();
        if (bOk)
            a->nWritten += static_cast<std::int64_t>(block.size());
        else
            a->bFailed = true;
        block.clear();
    }
}

} // namespace

void FileAppenderStop::operator()(FileAppender* a) const {
    FinishFileAppender(a);
    delete a;
}

FileAppenderPtr StartFileAppender(std::FILE* f) {
    auto* a = new (std::nothrow) FileAppender;
    if (!a) {
        std::fclose(f);
        return nullptr;
    }
    a->f = f;
    // Whole blocks go to the system as they come: a buffer of the stream's own would only
    // copy them once more.
    std::setvbuf(f, nullptr, _IONBF, 0);
    try {
        a->writer = std::thread(AppenderThread, a);
    } catch (const std::system_error&) {
        // Written at once, then.
    }
    return FileAppenderPtr(a);
}

void AppendToFile(FileAppender* a, const char* pData, std::size_t nCount) {
    if (nCount == 0 || a->bFinished) return;
    if (!a->writer.joinable()) {
        if (!a->bFailed && WriteBlock(a, pData, nCount))
            a->nWritten += static_cast<std::int64_t>(nCount);
        else
            a->bFailed = true;
        return;
    }
    bool bWake;
    {
        std::unique_lock<std::mutex> guard(a->lock);
        a->cvRoom.wait(guard, [a] { return a->queued.size() < APPEND_QUEUE_MAX; });
        if (a->bFailed) return;
        // A busy writer finds the data when it comes back; only an idle one waits to be told.
        bWake = a->queued.empty();
        a->queued.insert(a->queued.end(), pData, pData + nCount);
    }
    if (bWake) a->cvWork.notify_one();
}

bool FileAppenderFailed(FileAppender* a) {
    std::lock_guard<std::mutex> guard(a->lock);
    return a->bFailed;
}

std::int64_t FileAppenderWritten(FileAppender* a) {
    std::lock_guard<std::mutex> guard(a->lock);
    return a->nWritten;
}

bool FinishFileAppender(FileAppender* a) {
    if (a->bFinished) return a->bResult;
    if (a->writer.joinable()) {
        {
            std::lock_guard<std::mutex> guard(a->lock);
            a->bStop = true;
        }
        a->cvWork.notify_one();
        a->writer.join();
    }
    // The data is on its way to the disk only once the close went through.
    bool bClosed = std::fclose(a->f) == 0;
    a->f = nullptr;
    a->bFinished = true;
    a->bResult = bClosed && !a->bFailed;
    return a->bResult;
}

/*
 * Maps Orvex path names onto a host folder. Resolve works on the text alone; HostPath passes its
 * argument through Resolve again and appends the result to the root, and the directory, file and
 * listing queries reach the disk through HostPath. They take host errors as error codes instead of
 * exceptions.
 */
#include "target_fs.h"

#include <algorithm>
#include <chrono>
#include <system_error>

namespace orvex {

std::string TargetFs::Resolve(std::string_view cwd, std::string_view path) {
    std::string joined;
    // With cwd "/H0/SRC", "../a.txt" joins to "/H0/SRC/../a.txt"; ".." pops SRC and the result is
    // "/H0/a.txt". An empty path yields cwd itself.
    if (path.empty() || (path[0] != '/' && path[0] != '\\')) {
        joined = std::string(cwd) + "/";
    }
    joined += path;
    std::vector<std::string> parts;
    std::string part;
    auto flush = [&]() {
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        part.clear();
    };
    for (char c : joined) {
        if (c == '/' || c == '\\') {
            flush();
        } else {
            part += c;
        }
    }
    // The last component has no slash behind it and is still in part.
    flush();
    std::string result;
    for (const std::string& p : parts)
        result += "/" + p;
    return result.empty() ? "/" : result;
}

std::filesystem::path TargetFs::HostPath(const std::string& targetPath) const {
    std::filesystem::path host = root;
    std::string rel = Resolve("/", targetPath);
    // The leading slash has to go: appending an absolute path would replace root instead of
    // extending it. "/" maps to root itself.
    if (rel.size() > 1) host /= rel.substr(1);
    return host;
}

bool TargetFs::IsDirectory(const std::string& targetPath) const {
    std::error_code ec;
    return std::filesystem::is_directory(HostPath(targetPath), ec);
}

bool TargetFs::IsFile(const std::string& targetPath) const {
    std::error_code ec;
    return std::filesystem::is_regular_file(HostPath(targetPath), ec);
}

bool TargetFs::List(const std::string& targetPath, std::vector<DirEntry>& entries) const {
    std::error_code ec;
    std::filesystem::directory_iterator it(HostPath(targetPath), ec);
    if (ec) return false;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) return false;
        DirEntry e;
        e.name = it->path().filename().string();
        e.bDirectory = it->is_directory(ec);
        if (!e.bDirectory) {
            e.nSize = it->file_size(ec);
            if (ec) e.nSize = 0;
        }
        auto written = it->last_write_time(ec);
        // An unreadable time leaves mtime at 0 and the entry is still listed.
        if (!ec) {
            e.mtime =
                std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(written));
        }
        entries.push_back(std::move(e));
    }
    std::sort(entries.begin(), entries.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return true;
}

} // namespace orvex

// The target's file system: a host folder seen through Orvex path names ("/H0/SRC/prog.txt").
#pragma once

#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orvex {

struct DirEntry {
    std::string name;
    bool bDirectory = false;
    uintmax_t nSize = 0;
    std::time_t mtime = 0;
};

class TargetFs {
  public:
    explicit TargetFs(std::filesystem::path root) : root(std::move(root)) {}

    // Resolves path against cwd into an absolute target path ("/", "/H0/SRC"). ".." never
    // climbs above the root, so no target path leaves the folder.
    static std::string Resolve(std::string_view cwd, std::string_view path);
    std::filesystem::path HostPath(const std::string& targetPath) const;
    bool IsDirectory(const std::string& targetPath) const;
    bool IsFile(const std::string& targetPath) const;
    // Entries sorted by name; false when the folder cannot be read.
    bool List(const std::string& targetPath, std::vector<DirEntry>& entries) const;

  private:
    std::filesystem::path root;
};

} // namespace orvex

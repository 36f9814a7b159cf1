#include "unix/GeckoFind.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <vector>

namespace {

std::vector<std::string> Entries(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

#if !defined(__APPLE__)
// The first word of a small file, or "" when there is none.
std::string FirstWord(const std::string& path)
{
    char text[64];
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return "";
    ssize_t got = read(fd, text, sizeof text - 1);
    close(fd);
    std::string word(text, got > 0 ? static_cast<size_t>(got) : 0);
    return word.substr(0, word.find_first_of(" \t\n"));
}

// The USB vendor of the device a tty belongs to: the idVendor of the nearest folder above
// its device that has one.
bool IsFtdi(const std::string& sysRoot, const std::string& tty)
{
    char root[PATH_MAX];
    char resolved[PATH_MAX];
    if (realpath(sysRoot.c_str(), root) == nullptr ||
        realpath((sysRoot + "/class/tty/" + tty + "/device").c_str(), resolved) == nullptr)
        return false;
    std::string folder = resolved;
    size_t rootLength = std::string(root).size();
    // Never above the root: an absolute path below it always has a '/' to cut at.
    while (folder.size() > rootLength) {
        std::string id = FirstWord(folder + "/idVendor");
        if (!id.empty())
            return id == "0403";
        folder.erase(folder.rfind('/'));
    }
    return false;
}
#endif

} // namespace

std::string FindGeckoDevice(const std::string& sysRoot, const std::string& devRoot)
{
#if defined(__APPLE__)
    (void)sysRoot;
    for (const std::string& name : Entries(devRoot)) {
        if (name.compare(0, 13, "cu.usbserial-") == 0)
            return devRoot + "/" + name;
    }
#else
    for (const std::string& name : Entries(sysRoot + "/class/tty")) {
        if (IsFtdi(sysRoot, name))
            return devRoot + "/" + name;
    }
#endif
    return "";
}

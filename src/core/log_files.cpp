// SPDX-License-Identifier: GPL-3.0-or-later
// log_files.cpp -- keeping the log folder from growing without end
#include "core/log_files.h"

#include <algorithm>
#include <dirent.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

bool is_log_name(std::string_view name) {
    return name.size() > 4 && (name.ends_with(".log") || name.ends_with(".txt"));
}

} // namespace

int log_prune(const char* dir, time_t now, int keep_days, int keep_files) {
    DIR* listing = opendir(dir);
    if (!listing) return 0;
    struct Entry {
        std::string path;
        time_t written;
    };
    std::vector<Entry> logs;
    while (dirent* entry = readdir(listing)) {
        if (!is_log_name(entry->d_name)) continue;
        std::string path = std::string(dir) + "/" + entry->d_name;
        struct stat st;
        if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) logs.push_back({path, st.st_mtime});
    }
    closedir(listing);
    // Newest first; a tie keeps the names' order so that the result does not depend on readdir.
    std::sort(logs.begin(), logs.end(), [](const Entry& a, const Entry& b) {
        return a.written != b.written ? a.written > b.written : a.path > b.path;
    });
    int removed = 0;
    for (size_t i = 0; i < logs.size(); i++) {
        bool too_old = now - logs[i].written > time_t(keep_days) * 86400;
        bool too_many = i >= size_t(std::max(keep_files, 0));
        if ((too_old || too_many) && unlink(logs[i].path.c_str()) == 0) removed++;
    }
    return removed;
}

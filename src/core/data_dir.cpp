// data_dir.cpp -- the installed client's data folder
#include "core/data_dir.h"

#include "core/file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool is_dir(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string parent_of(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// mkdir -p: every missing level, each only readable by the user (the folder holds their settings).
bool make_dirs(const std::string& dir) {
    if (dir.empty() || is_dir(dir)) return true;
    if (!make_dirs(parent_of(dir))) return false;
    return mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

bool copy_file(const std::string& from, const std::string& to) {
    size_t length = 0;
    char* data = file_try_load(from.c_str(), &length);
    if (!data) return false;
    bool ok = file_write(to.c_str(), data, length);
    free(data);
    return ok;
}

// Points `link` at `target`, unless something that is not a link already has that name.
bool link_entry(const std::string& target, const std::string& link) {
    struct stat st;
    if (lstat(link.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) return true;
        char current[PATH_MAX];
        ssize_t n = readlink(link.c_str(), current, sizeof current - 1);
        if (n >= 0 && std::string(current, size_t(n)) == target) return true;
        if (unlink(link.c_str()) != 0) return false;
    }
    return symlink(target.c_str(), link.c_str()) == 0;
}

} // namespace

std::string data_dir_installed_resources(const std::string& exe_path) {
    std::string bin = parent_of(exe_path);
    if (base_of(bin) != "bin") return "";
    std::string share = parent_of(bin) + "/share/gravelwing";
    // The models folder is the one every run needs; a tree without it is not an install of ours.
    return is_dir(share + "/kv6") ? share : "";
}

std::string data_dir_user(const char* xdg_data_home, const char* home) {
    if (xdg_data_home && xdg_data_home[0] == '/') return std::string(xdg_data_home) + "/gravelwing";
    if (home && home[0]) return std::string(home) + "/.local/share/gravelwing";
    return "";
}

bool data_dir_prepare(const std::string& dir, const std::string& resources, std::string* error) {
    if (!make_dirs(dir)) {
        *error = "cannot create '" + dir + "': " + strerror(errno);
        return false;
    }
    DIR* listing = opendir(resources.c_str());
    if (!listing) {
        *error = "cannot read '" + resources + "': " + strerror(errno);
        return false;
    }
    bool ok = true;
    while (dirent* entry = readdir(listing)) {
        std::string name = entry->d_name;
        if (name == "." || name == ".." || name == "config.ini") continue;
        if (!link_entry(resources + "/" + name, dir + "/" + name)) {
            *error = "cannot link '" + name + "' into '" + dir + "': " + strerror(errno);
            ok = false;
            break;
        }
    }
    closedir(listing);
    if (!ok) return false;
    // The settings are the user's to change: a copy, never a link into the install.
    std::string config = dir + "/config.ini";
    if (access(config.c_str(), F_OK) != 0 && !copy_file(resources + "/config.ini", config)) {
        *error = "cannot write '" + config + "'";
        return false;
    }
    return true;
}

bool data_dir_enter(std::string* note) {
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return true;
    std::string resources = data_dir_installed_resources(std::string(exe, size_t(n)));
    if (resources.empty()) return true;
    std::string dir = data_dir_user(getenv("XDG_DATA_HOME"), getenv("HOME"));
    if (dir.empty()) {
        *note = "Neither XDG_DATA_HOME nor HOME is set: no folder for the game's files";
        return false;
    }
    std::string error;
    if (!data_dir_prepare(dir, resources, &error) || chdir(dir.c_str()) != 0) {
        *note = "Data folder unusable: " + (error.empty() ? dir + ": " + strerror(errno) : error);
        return false;
    }
    *note = "Data folder " + dir + ", game data from " + resources;
    return true;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// data_dir.cpp -- the installed client's data folder
#include "core/data_dir.h"

#include "core/config.h"
#include "core/file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Judges from the running executable's location whether this is an installed client, and if so
// gives it a working folder owned by the user. data_dir_enter leads: it finds the install's
// resources, picks the user's folder, has data_dir_prepare fill it with links and a config copy,
// then changes into it, so later relative paths resolve there. The helpers report failure as false
// and mostly leave the reason in errno, so no other call may come between a failure and the
// message built from it.
bool is_dir(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// "/usr/bin/x" gives "/usr/bin", "/x" gives "/" and "x" gives ".". The last two normally exist,
// which ends the recursion in make_dirs.
std::string parent_of(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// mkdir -p: every missing level, each only readable by the user (the folder holds their settings).
bool make_dirs(const std::string& dir) {
    if (dir.empty() || is_dir(dir)) return true;
    if (!make_dirs(parent_of(dir))) return false;
    // EEXIST counts as success because another process may have made this level since the check
    // above.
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
    // lstat looks at the link itself, so a link whose target is gone is still found and replaced;
    // with stat it would seem absent and symlink would then fail.
    if (lstat(link.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) return true;
        char current[PATH_MAX];
        // readlink adds no terminator, so the string is built from the returned length.
        ssize_t n = readlink(link.c_str(), current, sizeof current - 1);
        if (n >= 0 && std::string(current, size_t(n)) == target) return true;
        if (unlink(link.c_str()) != 0) return false;
    }
    return symlink(target.c_str(), link.c_str()) == 0;
}

// `dir` followed by a relative path, with its leading ".." steps taken: "/usr/games" and
// "../share/games/gravelwing" give "/usr/share/games/gravelwing".
std::string join_relative(std::string dir, std::string_view relative) {
    while (relative.substr(0, 3) == "../") {
        dir = parent_of(dir);
        relative.remove_prefix(3);
    }
    return dir + "/" + std::string(relative);
}

// A file moves by renaming; across file systems by a copy, then the original goes.
bool move_file(const std::string& from, const std::string& to) {
    if (rename(from.c_str(), to.c_str()) == 0) return true;
    if (errno != EXDEV || !copy_file(from, to)) return false;
    return unlink(from.c_str()) == 0;
}

// What an older install kept at `old` in the data folder moves to `target` once: a file when the
// target has none, the entries of a folder that the target lacks; the folder then goes.
bool move_old(const std::string& old, const std::string& target, bool folder, std::string* note) {
    struct stat st;
    if (lstat(old.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return true;
    if (!folder) {
        if (access(target.c_str(), F_OK) == 0) return true; // the new place wins; the old stays
        if (!move_file(old, target)) return false;
    } else {
        if (!S_ISDIR(st.st_mode)) return true;
        DIR* listing = opendir(old.c_str());
        if (!listing) return false;
        bool ok = true;
        while (dirent* entry = readdir(listing)) {
            std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            std::string to = target + "/" + name;
            if (access(to.c_str(), F_OK) == 0) continue;
            if (!move_file(old + "/" + name, to)) ok = false;
        }
        closedir(listing);
        if (!ok) return false;
        // Whatever the target already had stays here; the folder is replaced by a link only if empty.
        if (rmdir(old.c_str()) != 0) return true;
    }
    *note += (note->empty() ? "Moved " : ", ") + old + " to " + target;
    return true;
}

} // namespace

std::string data_dir_installed_resources(const std::string& exe_path) {
    std::string bin = parent_of(exe_path);
#ifndef GW_DATA_FROM_BIN
#define GW_DATA_FROM_BIN "../share/gravelwing"
#endif
    for (const char* relative : {GW_DATA_FROM_BIN, "../share/gravelwing", "../share/games/gravelwing"}) {
        std::string share = join_relative(bin, relative);
        // The models folder is the one every run needs; a tree without it is not an install of ours.
        if (is_dir(share + "/kv6")) return share;
    }
    return "";
}

std::string data_dir_xdg(const char* xdg, const char* home, const char* fallback) {
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/gravelwing";
    if (home && home[0]) return std::string(home) + "/" + fallback + "/gravelwing";
    return "";
}

std::string data_dir_user(const char* xdg_data_home, const char* home) {
    return data_dir_xdg(xdg_data_home, home, ".local/share");
}

bool data_dir_from_environment(DataDirs* out) {
    const char* home = getenv("HOME");
    out->data = data_dir_xdg(getenv("XDG_DATA_HOME"), home, ".local/share");
    out->config = data_dir_xdg(getenv("XDG_CONFIG_HOME"), home, ".config");
    out->cache = data_dir_xdg(getenv("XDG_CACHE_HOME"), home, ".cache");
    out->state = data_dir_xdg(getenv("XDG_STATE_HOME"), home, ".local/state");
    return !out->data.empty() && !out->config.empty() && !out->cache.empty() && !out->state.empty();
}

bool data_dir_split(const DataDirs& dirs, std::string* note, std::string* error) {
    for (const std::string* dir : {&dirs.data, &dirs.config, &dirs.cache, &dirs.state})
        if (!make_dirs(*dir)) {
            *error = "cannot create '" + *dir + "': " + strerror(errno);
            return false;
        }
    struct Move {
        const char* name;
        const std::string* target_dir;
        bool folder;
    } moves[] = {
        {"config.ini", &dirs.config, false},
        {"favorites.txt", &dirs.config, false},
        {"cache", &dirs.cache, true},
        {"logs", &dirs.state, true},
    };
    for (const Move& m : moves) {
        std::string old = dirs.data + "/" + m.name;
        std::string target = m.folder ? *m.target_dir : *m.target_dir + "/" + m.name;
        if (!move_old(old, target, m.folder, note)) {
            *error = "cannot move '" + old + "' to '" + target + "': " + strerror(errno);
            return false;
        }
        // The data folder keeps its old layout for everything that writes "cache/..." and "logs/...".
        if (m.folder && !link_entry(target, old)) {
            *error = "cannot link '" + old + "' to '" + target + "': " + strerror(errno);
            return false;
        }
    }
    return true;
}

bool data_dir_prepare(const std::string& dir, const std::string& resources, std::string* error,
                      const std::string& config_dir) {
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
        // The folders the client writes into are the user's own, never links into the install.
        if (name == "logs" || name == "cache" || name == "screenshots" || name == "vxl" || name == "demos")
            continue;
        if (!link_entry(resources + "/" + name, dir + "/" + name)) {
            *error = "cannot link '" + name + "' into '" + dir + "': " + strerror(errno);
            ok = false;
            break;
        }
    }
    closedir(listing);
    if (!ok) return false;
    // The settings are the user's to change: a copy, never a link into the install.
    std::string config = (config_dir.empty() ? dir : config_dir) + "/config.ini";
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
    DataDirs dirs;
    if (!data_dir_from_environment(&dirs)) {
        *note = "Neither the XDG folders nor HOME are set: no folder for the game's files";
        return false;
    }
    std::string error, moved;
    if (!data_dir_split(dirs, &moved, &error) ||
        !data_dir_prepare(dirs.data, resources, &error, dirs.config) || chdir(dirs.data.c_str()) != 0) {
        *note = "Data folder unusable: " + (error.empty() ? dirs.data + ": " + strerror(errno) : error);
        return false;
    }
    static std::string config_file;
    config_file = dirs.config + "/config.ini";
    config_path = config_file.c_str();
    *note = "Data folder " + dirs.data + ", settings in " + dirs.config + ", cache in " + dirs.cache +
            ", logs in " + dirs.state + ", game data from " + resources;
    if (!moved.empty()) *note += "; " + moved + " (the layout of an earlier version)";
    return true;
}

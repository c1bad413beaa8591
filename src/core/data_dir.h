// SPDX-License-Identifier: GPL-3.0-or-later
// data_dir.h -- where an installed client keeps its files: the user's folders by the XDG base
// directory rules, with the install's read-only game data linked into the data folder
#pragma once

#include <string>

/// The install's game data folder when `exe_path` is a program of an installed tree: the folder this
/// build installs its data to, relative to its programs (PREFIX/share/gravelwing beside PREFIX/bin,
/// or /usr/share/games/gravelwing beside /usr/games), else either of those two layouts. Empty when
/// none holds the game data: a build folder runs in its working directory as it is.
std::string data_dir_installed_resources(const std::string& exe_path);

/// `$VARIABLE/gravelwing` when `xdg` (the variable's value) is an absolute path, else
/// `$HOME/<fallback>/gravelwing`; an unset or relative value is ignored, as the base directory rules
/// say. Empty without either.
std::string data_dir_xdg(const char* xdg, const char* home, const char* fallback);

/// The user's data folder, $XDG_DATA_HOME/gravelwing, else $HOME/.local/share/gravelwing.
std::string data_dir_user(const char* xdg_data_home, const char* home);

/// The installed client's folders: screenshots, demos and exported maps in `data` (the working
/// directory), settings and favourites in `config`, the map cache in `cache`, logs and crash
/// reports in `state`.
struct DataDirs {
    std::string data, config, cache, state;
};

/// The four folders from the environment's XDG variables and HOME; false when HOME is needed and
/// unset.
bool data_dir_from_environment(DataDirs* out);

/// Makes `dirs` ready: `cache/` and `logs/` in the data folder link to the cache and state folders,
/// and what an earlier install kept in the data folder itself (config.ini, favorites.txt, the cache,
/// the logs) moves once to its own folder, told in `note`. False with a reason in `error`.
bool data_dir_split(const DataDirs& dirs, std::string* note, std::string* error);

/// Creates `dir` with its parents, links every entry of `resources` into it (a link of an older
/// install is replaced; a file or folder of the user's own with that name is kept) and copies the
/// default config.ini into `config_dir` (`dir` when empty) when there is none. False with a reason in `error`
/// on failure.
bool data_dir_prepare(const std::string& dir, const std::string& resources, std::string* error,
                      const std::string& config_dir = "");

/// Started from an installed tree, prepares the user's folders, makes the data folder the working
/// directory and points `config_path` into the config folder; otherwise does nothing. Runs before the log
/// exists, so what it did or why it failed is left in `note` for the log. False when an installed client has
/// no usable data folder.
bool data_dir_enter(std::string* note);

// data_dir.h -- where an installed client keeps its files: a data folder of the user's, with the
// install's read-only game data linked into it
#pragma once

#include <string>

/// The install's game data folder (PREFIX/share/gravelwing) when `exe_path` is PREFIX/bin/<program>
/// of an installed tree, else empty: a build folder runs in its working directory as it is.
std::string data_dir_installed_resources(const std::string& exe_path);

/// The user's data folder, $XDG_DATA_HOME/gravelwing, else $HOME/.local/share/gravelwing (an unset
/// or relative XDG_DATA_HOME is ignored, as the base directory rules say); empty without either.
std::string data_dir_user(const char* xdg_data_home, const char* home);

/// Creates `dir` with its parents, links every entry of `resources` into it (a link of an older
/// install is replaced; a file or folder of the user's own with that name is kept) and copies the
/// default config.ini when there is none. False with a reason in `error` on failure.
bool data_dir_prepare(const std::string& dir, const std::string& resources, std::string* error);

/// Started from an installed tree, prepares the user's data folder and makes it the working
/// directory; otherwise does nothing. Runs before the log exists, so what it did or why it failed is
/// left in `note` for the log. False when an installed client has no usable data folder.
bool data_dir_enter(std::string* note);

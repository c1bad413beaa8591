// SPDX-License-Identifier: GPL-3.0-or-later
// link.cpp -- opening web links: only plain http and https URLs, through xdg-open without a shell
#include "ui/link.h"

#include "core/log.h"
#include "core/process.h"

#include <cstring>
#include <string>

namespace {

// Handlers started and not yet reaped.
constexpr int OPENERS = 8;
pid_t openers[OPENERS] = {-1, -1, -1, -1, -1, -1, -1, -1};

void reap_openers() {
    for (pid_t& pid : openers)
        if (pid > 0 && !process_running(pid)) pid = -1;
}

} // namespace

bool link_is_safe(std::string_view url) {
    if (url.size() > LINK_MAX) return false;
    size_t scheme = url.starts_with("http://") ? 7 : url.starts_with("https://") ? 8 : 0;
    if (scheme == 0 || url.size() == scheme || url[scheme] == '/') return false;
    for (char c : url)
        if (c <= ' ' || c >= 0x7F) return false; // blanks, control bytes, anything outside ASCII
    return true;
}

bool link_open(const char* url) {
    if (!link_is_safe(url)) {
        // Shown printable only: the link itself came from outside.
        std::string shown;
        for (const char* p = url; *p && shown.size() < 80; p++) shown += *p > ' ' && *p < 0x7F ? *p : '?';
        log_warn("Not opening the link '%s': only plain http and https addresses are opened", shown.c_str());
        return false;
    }
    reap_openers();
    const char* argv[] = {"xdg-open", url, nullptr};
    pid_t pid = process_spawn(argv, nullptr);
    if (pid < 0) return false;
    log_info("Opening %s in the web browser", url);
    for (pid_t& slot : openers)
        if (slot < 0) {
            slot = pid;
            return true;
        }
    return true; // all slots busy: this one is reaped by nobody until exit, which is harmless
}

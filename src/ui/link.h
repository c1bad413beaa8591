// SPDX-License-Identifier: GPL-3.0-or-later
// link.h -- opening web links from the browser's news and notices in the user's web browser
#pragma once

#include <cstddef>
#include <string_view>

// Longest link opened; a news link is kept in a field of this size.
constexpr size_t LINK_MAX = 128;

/// Whether `url` may be handed to the desktop's URL handler: "http://" or "https://" (lower case)
/// followed by a host, at most LINK_MAX bytes, and nothing but printable ASCII without blanks (a
/// blank or control byte could change what the handler does with it).
bool link_is_safe(std::string_view url);

/// Opens a safe link with xdg-open (started without a shell, the URL its only argument); anything
/// else is logged and ignored. True when the handler was started.
bool link_open(const char* url);

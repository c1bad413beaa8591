// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the HTTP response parser as a received response, and to the URL splitter.
#include "web/http.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size copy, so that any read past the received bytes is caught.
    std::vector<char> received(data, data + size);
    auto* request = static_cast<HttpRequest*>(calloc(1, sizeof(HttpRequest)));
    int status = http_parse_response(request, std::span(received.data(), received.size()));
    if (status != request->status || (status != HTTP_COMPLETED && status != HTTP_FAILED)) abort();
    if (strnlen(request->reason_phrase, sizeof request->reason_phrase) == sizeof request->reason_phrase ||
        strnlen(request->content_type, sizeof request->content_type) == sizeof request->content_type)
        abort();
    if (request->response_data) {
        if (request->response_data < received.data() ||
            request->response_data + request->response_size > received.data() + received.size())
            abort();
    } else if (status == HTTP_COMPLETED || request->response_size != 0) {
        abort();
    }
    free(request);

    HttpUrl url;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (http_parse_url(text, &url)) {
        if (strnlen(url.host, sizeof url.host) == sizeof url.host ||
            strnlen(url.port, sizeof url.port) == sizeof url.port)
            abort();
        bool inside =
            url.path.data() >= text.data() && url.path.data() + url.path.size() <= text.data() + text.size();
        if (!inside && url.path != "/") abort();
    }
    return 0;
}

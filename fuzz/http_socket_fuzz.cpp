// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes through a socket pair to the HTTP client's read loop, in pieces whose sizes
// the input also chooses, then closes the server side: the loop must end, and a completed body must
// lie inside what was received.
#include "web/http.h"

#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return 0;
    HttpRequest* request = http_request_on_socket(ends[0]);
    if (!request) {
        close(ends[0]);
        close(ends[1]);
        return 0;
    }
    // The first byte sets the piece size; each piece is read before the next is written.
    size_t piece = size ? 1 + data[0] * 37 : 1;
    size_t at = size ? 1 : 0;
    int status = HTTP_PENDING;
    while (at < size && status == HTTP_PENDING) {
        size_t n = size - at < piece ? size - at : piece;
        if (write(ends[1], data + at, n) != ssize_t(n)) break;
        at += n;
        status = http_process(request);
    }
    close(ends[1]);
    for (int calls = 0; status == HTTP_PENDING && calls < 1000; calls++) status = http_process(request);
    if (status == HTTP_PENDING) abort(); // the peer closed: the request must have ended
    if (status == HTTP_COMPLETED) {
        if (!request->response_data || request->response_data < request->receive_buffer ||
            request->response_data + request->response_size >
                request->receive_buffer + request->receive_size ||
            request->response_data[request->response_size] != 0)
            abort();
    }
    http_release(request);
    return 0;
}

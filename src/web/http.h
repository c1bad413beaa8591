// SPDX-License-Identifier: GPL-3.0-or-later
// http.h -- non-blocking HTTP/1.0 GET requests over http:// and https:// (libcurl), polled once per
// frame; a response ends when the server closes or its Content-Length has arrived (a keep-alive
// server need not close); redirects are followed and certificates verified
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

// HttpRequest::status values.
enum HttpStatus { HTTP_PENDING = 0, HTTP_COMPLETED = 1, HTTP_FAILED = 2 };

// A request is given up as failed after this long without progress (no connection, no byte sent
// or received), in seconds...
constexpr double HTTP_IDLE_TIMEOUT = 10.0;
// ...and after this long in all, however slowly the server keeps sending.
constexpr double HTTP_TOTAL_TIMEOUT = 60.0;
// A response larger than this fails instead of growing the receive buffer further.
constexpr size_t HTTP_MAX_RESPONSE = 32u << 20;
// Receive buffer of a new request, in bytes.
constexpr size_t HTTP_INITIAL_BUFFER = 65536;
// Redirects followed before a request fails.
constexpr long HTTP_MAX_REDIRECTS = 5;

/// A file of certificate authorities that HTTPS servers are checked against instead of the system's
/// (a setting; empty: the system's).
extern char http_ca_file[256];

struct HttpRequest {
    int status;      // an HttpStatus
    int status_code; // from the status line, 0 until parsed
    char reason_phrase[1024];
    char content_type[256]; // the Content-Type header's value, empty when absent
    size_t response_size;   // body bytes
    char* response_data;    // the body inside the receive buffer, followed by one zero byte

    char error[256]; // why a failed request failed, for the log; empty while pending

    // Internal: owned by this module.
    void* transfer;       // the libcurl easy handle
    void* multi;          // its libcurl multi handle, which drives it without blocking
    void* header_list;    // request headers we change (a curl_slist)
    void* resolve_list;   // an address given instead of a name lookup (a curl_slist), or null
    int socket;           // a socket given by http_request_on_socket, -1 otherwise
    char* receive_buffer; // the status line and headers of the last response, then its body
    size_t receive_size;
    size_t receive_capacity;
    double started; // seconds on the monotonic clock
    double last_progress;
    double idle_timeout; // seconds; tests may shorten them after http_get
    double total_timeout;
    size_t header_size;    // 0 until the blank line after the headers has arrived
    long long body_length; // the Content-Length header's value, -1 when absent
};

// The parts of an accepted URL.
struct HttpUrl {
    char host[256];
    char port[16];
    std::string_view path; // inside the parsed URL; "/" when the URL has no path
    bool secure;           // https://
};

/// Splits an "http://host[:port][/path]" or "https://..." URL (default port 80 or 443). False for
/// another scheme, a host of 256 or more characters, an empty host, a port of more than 15
/// characters, or any blank or control byte.
bool http_parse_url(std::string_view url, HttpUrl* out);

/// Starts a GET request; null when the URL is refused or the transfer cannot be set up. Resolving,
/// connecting and the TLS handshake happen in http_process, without blocking; their failures fail
/// the request there.
HttpRequest* http_get(std::string_view url);

/// A request over a stream socket that is already connected (tests and fuzzing feed the response
/// through a socket pair; the request goes out on it too). Takes the socket.
HttpRequest* http_request_on_socket(int socket);

/// Advances a request without blocking and returns its status; call it once per frame while it
/// returns HTTP_PENDING.
int http_process(HttpRequest* request);

/// Closes the socket and frees the request with its buffers. Accepts null.
void http_release(HttpRequest* request);

/// Parses a whole received response (the server has closed the connection, or `Content-Length`
/// bytes of body have arrived): fills status, status_code, reason_phrase, content_type,
/// response_size and response_data (pointing into `received`; the caller writes the zero byte
/// after it). Only an "HTTP/1.x" status line with a 2xx code completes; a body shorter than its
/// `Content-Length` fails, bytes after it are not part of it. Returns the new status.
int http_parse_response(HttpRequest* request, std::span<char> received);

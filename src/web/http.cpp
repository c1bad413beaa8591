// SPDX-License-Identifier: GPL-3.0-or-later
// http.cpp -- non-blocking GET requests through libcurl's multi interface: the transfer, TLS and
// redirects are libcurl's; the status rules, size caps and time-outs are ours
#include "web/http.h"

#include "core/log.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

char http_ca_file[256] = "";

namespace {

constexpr std::string_view SCHEME = "http://";
constexpr std::string_view SECURE_SCHEME = "https://";

double clock_now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

CURL* easy_of(HttpRequest* request) {
    return static_cast<CURL*>(request->transfer);
}

CURLM* multi_of(HttpRequest* request) {
    return static_cast<CURLM*>(request->multi);
}

void copy_text(char* out, size_t size, std::string_view text) {
    size_t length = text.size() < size - 1 ? text.size() : size - 1;
    memcpy(out, text.data(), length);
    out[length] = 0;
}

// The value of the first header line named `name` (case-insensitive), or null.
std::optional<std::string_view> header_value(std::string_view headers, std::string_view name) {
    size_t position = headers.find("\r\n");
    while (position != std::string_view::npos && position + 2 < headers.size()) {
        position += 2;
        size_t line_end = headers.find("\r\n", position);
        if (line_end == std::string_view::npos) line_end = headers.size();
        std::string_view line = headers.substr(position, line_end - position);
        if (line.size() > name.size() && line[name.size()] == ':' &&
            strncasecmp(line.data(), name.data(), name.size()) == 0) {
            std::string_view value = line.substr(name.size() + 1);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
            while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
            return value;
        }
        position = line_end;
    }
    return std::nullopt;
}

// The body length a Content-Length value announces; -1 when it is not a plain decimal number.
long long content_length(std::string_view value) {
    if (value.empty() || value.size() > 15) return -1;
    long long n = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

// Ends the transfer; the received bytes stay for the caller.
void stop_transfer(HttpRequest* request) {
    if (request->multi) {
        curl_multi_remove_handle(multi_of(request), easy_of(request));
        curl_multi_cleanup(multi_of(request));
        request->multi = nullptr;
    }
    if (request->transfer) {
        curl_easy_cleanup(easy_of(request));
        request->transfer = nullptr;
    }
    curl_slist_free_all(static_cast<curl_slist*>(request->header_list));
    curl_slist_free_all(static_cast<curl_slist*>(request->resolve_list));
    request->header_list = request->resolve_list = nullptr;
    // libcurl closes a socket it opened itself; one given to us is ours to close.
    if (request->socket >= 0) close(request->socket);
    request->socket = -1;
}

int fail(HttpRequest* request, const char* why) {
    stop_transfer(request);
    if (!request->error[0]) copy_text(request->error, sizeof request->error, why);
    request->status = HTTP_FAILED;
    return HTTP_FAILED;
}

// A failure of the response itself: only the reason is noted; the transfer has ended already.
int bad_response(HttpRequest* request, const char* why) {
    snprintf(request->error, sizeof request->error, "%s", why);
    return HTTP_FAILED;
}

// Appends received bytes, keeping one byte of room for the terminator written after the body.
bool append(HttpRequest* request, const char* bytes, size_t count) {
    size_t needed = request->receive_size + count;
    if (needed > HTTP_MAX_RESPONSE) return false;
    if (needed + 1 > request->receive_capacity) {
        size_t capacity = request->receive_capacity * 2;
        if (capacity < needed + 1) capacity = needed + 1;
        request->receive_buffer = static_cast<char*>(gw_realloc(request->receive_buffer, capacity));
        request->receive_capacity = capacity;
    }
    memcpy(request->receive_buffer + request->receive_size, bytes, count);
    request->receive_size = needed;
    return true;
}

int finish(HttpRequest* request) {
    stop_transfer(request);
    int status = http_parse_response(request, std::span(request->receive_buffer, request->receive_size));
    // append() always leaves room for this byte; the body ends at or before the received bytes.
    if (request->response_data)
        request->response_data[request->response_size] = 0;
    else
        request->receive_buffer[request->receive_size] = 0;
    return status;
}

// libcurl hands over each header line of every response, the redirects' too: a status line starts
// the response anew, so that only the last one's headers precede the body.
size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* request = static_cast<HttpRequest*>(user);
    size_t n = size * count;
    std::string_view line(data, n);
    if (line.starts_with("HTTP/")) {
        request->receive_size = 0;
        request->header_size = 0;
    }
    if (!append(request, data, n)) return 0;
    if (line == "\r\n" || line == "\n") request->header_size = request->receive_size;
    request->last_progress = clock_now();
    return n;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* request = static_cast<HttpRequest*>(user);
    size_t n = size * count;
    // Returning less than was given makes libcurl end the transfer with a write error.
    if (!append(request, data, n)) return 0;
    request->last_progress = clock_now();
    return n;
}

// A socket of http_request_on_socket stands in for the one libcurl would open and connect.
curl_socket_t open_given_socket(void* user, curlsocktype, curl_sockaddr*) {
    auto* request = static_cast<HttpRequest*>(user);
    int fd = request->socket;
    request->socket = -1; // libcurl closes it from now on
    return fd >= 0 ? fd : CURL_SOCKET_BAD;
}

int given_socket_is_connected(void*, curl_socket_t, curlsocktype) {
    return CURL_SOCKOPT_ALREADY_CONNECTED;
}

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

HttpRequest* new_request() {
    auto* request = static_cast<HttpRequest*>(gw_calloc(1, sizeof(HttpRequest)));
    request->status = HTTP_PENDING;
    request->socket = -1;
    request->receive_buffer = static_cast<char*>(gw_malloc(HTTP_INITIAL_BUFFER));
    request->receive_capacity = HTTP_INITIAL_BUFFER;
    request->body_length = -1;
    request->started = request->last_progress = clock_now();
    request->idle_timeout = HTTP_IDLE_TIMEOUT;
    request->total_timeout = HTTP_TOTAL_TIMEOUT;
    return request;
}

// Sets up and starts the transfer of `url`, with `resolve` ("host:port:address") given instead of a
// name lookup; false when libcurl refuses.
bool start_transfer(HttpRequest* request, const std::string& url, const char* resolve = nullptr) {
    global_init();
    CURL* easy = curl_easy_init();
    CURLM* multi = curl_multi_init();
    request->transfer = easy;
    request->multi = multi;
    if (!easy || !multi) return false;
    // The request the server sees: "GET <path> HTTP/1.0" and Host, nothing more.
    curl_slist* headers = curl_slist_append(nullptr, "Accept:");
    request->header_list = headers;
    bool ok = curl_easy_setopt(easy, CURLOPT_URL, url.c_str()) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_0)) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_MAXREDIRS, HTTP_MAX_REDIRECTS) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(HTTP_MAX_RESPONSE)) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_HEADERDATA, request) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_WRITEDATA, request) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, request->error) == CURLE_OK;
    if (ok && http_ca_file[0]) ok = curl_easy_setopt(easy, CURLOPT_CAINFO, http_ca_file) == CURLE_OK;
    if (ok && resolve) {
        request->resolve_list = curl_slist_append(nullptr, resolve);
        ok = curl_easy_setopt(easy, CURLOPT_RESOLVE, request->resolve_list) == CURLE_OK;
    }
    if (ok && request->socket >= 0) {
        ok = curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, open_given_socket) == CURLE_OK &&
             curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, request) == CURLE_OK &&
             curl_easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, given_socket_is_connected) == CURLE_OK;
    }
    return ok && curl_multi_add_handle(multi, easy) == CURLM_OK;
}

} // namespace

bool http_parse_url(std::string_view url, HttpUrl* out) {
    bool secure = url.starts_with(SECURE_SCHEME);
    if (!secure && !url.starts_with(SCHEME)) return false;
    // Blanks and control bytes would break the request line or smuggle extra header lines in.
    for (char c : url)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
    std::string_view rest = url.substr(secure ? SECURE_SCHEME.size() : SCHEME.size());
    // The host ends at the first ':' or '/', whichever comes first: a ':' inside the path is
    // part of the path, not a port.
    size_t host_end = rest.find_first_of(":/");
    if (host_end == std::string_view::npos) host_end = rest.size();
    std::string_view host = rest.substr(0, host_end);
    if (host.empty() || host.size() >= sizeof out->host) return false;
    std::string_view port = secure ? "443" : "80";
    size_t path_start = host_end;
    if (host_end < rest.size() && rest[host_end] == ':') {
        size_t port_end = rest.find('/', host_end + 1);
        if (port_end == std::string_view::npos) port_end = rest.size();
        port = rest.substr(host_end + 1, port_end - host_end - 1);
        if (port.empty() || port.size() >= sizeof out->port) return false;
        path_start = port_end;
    }
    copy_text(out->host, sizeof out->host, host);
    copy_text(out->port, sizeof out->port, port);
    out->path = path_start < rest.size() ? rest.substr(path_start) : std::string_view("/");
    out->secure = secure;
    return true;
}

HttpRequest* http_get(std::string_view url) {
    HttpUrl parts;
    if (!http_parse_url(url, &parts)) return nullptr;
    HttpRequest* request = new_request();
    if (!start_transfer(request, std::string(url))) {
        http_release(request);
        return nullptr;
    }
    // The time-outs count from here, once the transfer is set up.
    request->started = request->last_progress = clock_now();
    return request;
}

HttpRequest* http_request_on_socket(int socket) {
    int flags = fcntl(socket, F_GETFL, 0);
    if (flags < 0 || fcntl(socket, F_SETFL, flags | O_NONBLOCK) != 0) return nullptr;
    HttpRequest* request = new_request();
    request->socket = socket;
    // A name libcurl never looks up: the address is given, and the socket stands in for it.
    if (!start_transfer(request, "http://socket.invalid/", "socket.invalid:80:127.0.0.1")) {
        http_release(request);
        return nullptr;
    }
    return request;
}

int http_process(HttpRequest* request) {
    if (!request) return HTTP_FAILED;
    if (request->status != HTTP_PENDING) return request->status;

    double now = clock_now();
    if (now - request->last_progress > request->idle_timeout ||
        now - request->started > request->total_timeout)
        return fail(request, "no answer in time");

    int running = 0;
    if (curl_multi_perform(multi_of(request), &running) != CURLM_OK) return fail(request, "transfer failed");
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_of(request), &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        CURLcode result = message->data.result;
        if (result != CURLE_OK) {
            // The reasons the browser shows, in its words where it has them; libcurl's otherwise.
            long os_error = 0;
            curl_easy_getinfo(easy_of(request), CURLINFO_OS_ERRNO, &os_error);
            if (result == CURLE_COULDNT_CONNECT && os_error)
                snprintf(request->error, sizeof request->error, "%s", strerror(int(os_error)));
            else if (result == CURLE_GOT_NOTHING || result == CURLE_PARTIAL_FILE)
                snprintf(request->error, sizeof request->error, "the answer ended early");
            else if (result == CURLE_OPERATION_TIMEDOUT)
                snprintf(request->error, sizeof request->error, "no answer in time");
            else if (result == CURLE_WRITE_ERROR || result == CURLE_FILESIZE_EXCEEDED)
                snprintf(request->error, sizeof request->error, "the answer is too large");
            else if (!request->error[0])
                copy_text(request->error, sizeof request->error, curl_easy_strerror(result));
            return fail(request, "transfer failed");
        }
        return finish(request);
    }
    return HTTP_PENDING;
}

void http_release(HttpRequest* request) {
    if (!request) return;
    stop_transfer(request);
    free(request->receive_buffer);
    free(request);
}

int http_parse_response(HttpRequest* request, std::span<char> received) {
    request->status_code = 0;
    request->reason_phrase[0] = 0;
    request->content_type[0] = 0;
    request->response_size = 0;
    request->response_data = nullptr;
    request->status = HTTP_FAILED;
    request->error[0] = 0;

    std::string_view text(received.data(), received.size());
    size_t header_end = text.find("\r\n\r\n");
    if (header_end == std::string_view::npos) return bad_response(request, "the answer ended early");
    size_t header_size = header_end + 4;

    // Status line "HTTP/1.0 200 OK": the version, the three-digit code, then the reason phrase
    // (which may be empty or missing). Anything else is not an HTTP server answering.
    std::string_view line = text.substr(0, text.find("\r\n"));
    constexpr std::string_view VERSION = "HTTP/1.";
    constexpr const char* NOT_HTTP = "the answer is not HTTP";
    if (!line.starts_with(VERSION) || line.size() < VERSION.size() + 5)
        return bad_response(request, NOT_HTTP);
    std::string_view rest = line.substr(VERSION.size());
    if (rest[0] < '0' || rest[0] > '9' || rest[1] != ' ') return bad_response(request, NOT_HTTP);
    std::string_view token = rest.substr(2, 3);
    for (char c : token)
        if (c < '0' || c > '9') return bad_response(request, NOT_HTTP);
    if (rest.size() > 5 && rest[5] != ' ') return bad_response(request, NOT_HTTP);
    request->status_code = (token[0] - '0') * 100 + (token[1] - '0') * 10 + (token[2] - '0');
    copy_text(request->reason_phrase, sizeof request->reason_phrase, rest.size() > 6 ? rest.substr(6) : "");

    std::string_view headers = text.substr(0, header_end);
    // Header names are case-insensitive; the first line of a name counts.
    if (std::optional<std::string_view> type = header_value(headers, "Content-Type"))
        copy_text(request->content_type, sizeof request->content_type, *type);

    size_t body_size = received.size() - header_size;
    if (std::optional<std::string_view> length = header_value(headers, "Content-Length")) {
        long long announced = content_length(*length);
        // A body cut short is a failed download, not a smaller document.
        if (announced >= 0 && size_t(announced) > body_size)
            return bad_response(request, "the answer was cut short");
        if (announced >= 0) body_size = size_t(announced);
    }

    bool success = request->status_code >= 200 && request->status_code <= 299;
    request->status = success ? HTTP_COMPLETED : HTTP_FAILED;
    if (!success)
        snprintf(request->error, sizeof request->error, "HTTP %d %.100s", request->status_code,
                 request->reason_phrase);
    request->response_data = received.data() + header_size;
    request->response_size = body_size;
    return request->status;
}

// http.cpp -- non-blocking HTTP/1.0 GET client: connect, send, read until the server closes, parse
#include "web/http.h"

#include "core/log.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <optional>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::string_view SCHEME = "http://";
// Bytes asked of the socket per read.
constexpr size_t READ_SIZE = 4096;
// Reads per http_process call, so that a fast sender cannot stretch one frame: 256 KiB.
constexpr int READS_PER_CALL = 64;

double clock_now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

bool would_block(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

void close_socket(HttpRequest* request) {
    if (request->socket >= 0) close(request->socket);
    request->socket = -1;
}

int fail(HttpRequest* request) {
    close_socket(request);
    request->status = HTTP_FAILED;
    return HTTP_FAILED;
}

void copy_text(char* out, size_t size, std::string_view text) {
    size_t length = text.size() < size - 1 ? text.size() : size - 1;
    memcpy(out, text.data(), length);
    out[length] = 0;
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
    close_socket(request);
    int status = http_parse_response(request, std::span(request->receive_buffer, request->receive_size));
    // append() always leaves room for this byte; the body ends at or before the received bytes.
    if (request->response_data)
        request->response_data[request->response_size] = 0;
    else
        request->receive_buffer[request->receive_size] = 0;
    return status;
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

// Once the headers are in, notes where the body starts and how long it says it is.
void read_headers(HttpRequest* request, size_t size_before) {
    if (request->header_size) return;
    std::string_view text(request->receive_buffer, request->receive_size);
    // Only the bytes just received can complete the blank line: the search starts just before them,
    // so a server that never ends its headers costs no more than its bytes.
    size_t end = text.find("\r\n\r\n", size_before > 3 ? size_before - 3 : 0);
    if (end == std::string_view::npos) return;
    request->header_size = end + 4;
    std::optional<std::string_view> length = header_value(text.substr(0, end), "Content-Length");
    request->body_length = length ? content_length(*length) : -1;
}

} // namespace

bool http_parse_url(std::string_view url, HttpUrl* out) {
    if (!url.starts_with(SCHEME)) return false;
    // Blanks and control bytes would break the request line or smuggle extra header lines in.
    for (char c : url)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
    std::string_view rest = url.substr(SCHEME.size());
    // The host ends at the first ':' or '/', whichever comes first: a ':' inside the path is
    // part of the path, not a port.
    size_t host_end = rest.find_first_of(":/");
    if (host_end == std::string_view::npos) host_end = rest.size();
    std::string_view host = rest.substr(0, host_end);
    if (host.empty() || host.size() >= sizeof out->host) return false;
    std::string_view port = "80";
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
    return true;
}

HttpRequest* http_get(std::string_view url) {
    HttpUrl parts;
    if (!http_parse_url(url, &parts)) return nullptr;

    addrinfo hints{};
    hints.ai_flags = AI_PASSIVE;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* result = nullptr;
    if (getaddrinfo(parts.host, parts.port, &hints, &result) != 0 || !result) return nullptr;

    int fd = socket(result->ai_family, result->ai_socktype | SOCK_CLOEXEC, result->ai_protocol);
    bool started = fd >= 0;
    if (started) {
        int flags = fcntl(fd, F_GETFL, 0);
        started = flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
    }
    if (started && connect(fd, result->ai_addr, result->ai_addrlen) != 0)
        started = errno == EINPROGRESS || would_block(errno);
    freeaddrinfo(result);
    if (!started) {
        if (fd >= 0) close(fd);
        return nullptr;
    }

    auto* request = static_cast<HttpRequest*>(gw_calloc(1, sizeof(HttpRequest)));
    request->status = HTTP_PENDING;
    request->socket = fd;
    request->connect_pending = true;
    request->receive_buffer = static_cast<char*>(gw_malloc(HTTP_INITIAL_BUFFER));
    request->receive_capacity = HTTP_INITIAL_BUFFER;
    request->body_length = -1;

    constexpr const char* FORMAT = "GET %.*s HTTP/1.0\r\nHost: %s:%s\r\n\r\n";
    int path_length = int(parts.path.size());
    int length = snprintf(request->request_inline, sizeof request->request_inline, FORMAT, path_length,
                          parts.path.data(), parts.host, parts.port);
    request->request_text = request->request_inline;
    if (size_t(length) >= sizeof request->request_inline) {
        request->request_text = static_cast<char*>(gw_malloc(size_t(length) + 1));
        snprintf(request->request_text, size_t(length) + 1, FORMAT, path_length, parts.path.data(),
                 parts.host, parts.port);
    }
    request->request_length = size_t(length);

    request->started = request->last_progress = clock_now();
    request->idle_timeout = HTTP_IDLE_TIMEOUT;
    request->total_timeout = HTTP_TOTAL_TIMEOUT;
    return request;
}

HttpRequest* http_request_on_socket(int socket) {
    int flags = fcntl(socket, F_GETFL, 0);
    if (flags < 0 || fcntl(socket, F_SETFL, flags | O_NONBLOCK) != 0) return nullptr;
    auto* request = static_cast<HttpRequest*>(gw_calloc(1, sizeof(HttpRequest)));
    request->status = HTTP_PENDING;
    request->socket = socket;
    request->request_sent = true;
    request->request_text = request->request_inline;
    request->receive_buffer = static_cast<char*>(gw_malloc(HTTP_INITIAL_BUFFER));
    request->receive_capacity = HTTP_INITIAL_BUFFER;
    request->body_length = -1;
    request->started = request->last_progress = clock_now();
    request->idle_timeout = HTTP_IDLE_TIMEOUT;
    request->total_timeout = HTTP_TOTAL_TIMEOUT;
    return request;
}

int http_process(HttpRequest* request) {
    if (!request) return HTTP_FAILED;
    if (request->status != HTTP_PENDING) return request->status;

    double now = clock_now();
    if (now - request->last_progress > request->idle_timeout ||
        now - request->started > request->total_timeout)
        return fail(request);

    if (request->connect_pending) {
        pollfd poll_fd{request->socket, POLLOUT, 0};
        int ready = poll(&poll_fd, 1, 0);
        if (ready < 0) return errno == EINTR ? HTTP_PENDING : fail(request);
        if (ready == 0) return HTTP_PENDING;
        // A refused or unreachable connection also reports itself as writable, with an error.
        int error = 0;
        socklen_t size = sizeof error;
        if (getsockopt(request->socket, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0 ||
            !(poll_fd.revents & POLLOUT))
            return fail(request);
        request->connect_pending = false;
        request->last_progress = now;
    }

    if (!request->request_sent) {
        ssize_t sent = send(request->socket, request->request_text + request->request_offset,
                            request->request_length - request->request_offset, MSG_NOSIGNAL);
        if (sent < 0) return would_block(errno) ? HTTP_PENDING : fail(request);
        request->request_offset += size_t(sent);
        request->last_progress = now;
        if (request->request_offset == request->request_length) request->request_sent = true;
        return request->status;
    }

    for (int reads = 0; reads < READS_PER_CALL; reads++) {
        char chunk[READ_SIZE];
        ssize_t received = recv(request->socket, chunk, sizeof chunk, 0);
        if (received < 0) {
            if (errno == EINTR) continue;
            return errno == EAGAIN || errno == EWOULDBLOCK ? HTTP_PENDING : fail(request);
        }
        if (received == 0) return finish(request);
        size_t size_before = request->receive_size;
        if (!append(request, chunk, size_t(received))) return fail(request);
        request->last_progress = now;
        read_headers(request, size_before);
        // A keep-alive server may never close: the announced length ends the response.
        if (request->header_size && request->body_length >= 0) {
            if (size_t(request->body_length) > HTTP_MAX_RESPONSE) return fail(request);
            if (request->receive_size - request->header_size >= size_t(request->body_length))
                return finish(request);
        }
    }
    return HTTP_PENDING;
}

void http_release(HttpRequest* request) {
    if (!request) return;
    close_socket(request);
    if (request->request_text != request->request_inline) free(request->request_text);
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

    std::string_view text(received.data(), received.size());
    size_t header_end = text.find("\r\n\r\n");
    if (header_end == std::string_view::npos) return HTTP_FAILED;
    size_t header_size = header_end + 4;

    // Status line "HTTP/1.0 200 OK": the version, the three-digit code, then the reason phrase
    // (which may be empty or missing). Anything else is not an HTTP server answering.
    std::string_view line = text.substr(0, text.find("\r\n"));
    constexpr std::string_view VERSION = "HTTP/1.";
    if (!line.starts_with(VERSION) || line.size() < VERSION.size() + 5) return HTTP_FAILED;
    std::string_view rest = line.substr(VERSION.size());
    if (rest[0] < '0' || rest[0] > '9' || rest[1] != ' ') return HTTP_FAILED;
    std::string_view token = rest.substr(2, 3);
    for (char c : token)
        if (c < '0' || c > '9') return HTTP_FAILED;
    if (rest.size() > 5 && rest[5] != ' ') return HTTP_FAILED;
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
        if (announced >= 0 && size_t(announced) > body_size) return HTTP_FAILED;
        if (announced >= 0) body_size = size_t(announced);
    }

    bool success = request->status_code >= 200 && request->status_code <= 299;
    request->status = success ? HTTP_COMPLETED : HTTP_FAILED;
    request->response_data = received.data() + header_size;
    request->response_size = body_size;
    return request->status;
}

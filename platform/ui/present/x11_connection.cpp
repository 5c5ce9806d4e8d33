/*
 * Speaks the X11 wire protocol directly over a socket. Open finds the server, looks up the cookie
 * that fits its address and completes the set-up exchange, after which requests may be sent.
 * Outgoing requests gather in out_ until Flush, and the count in seq_ has to match the server's
 * own count. Incoming bytes gather in in_, where Frame cuts them into messages for the event queue
 * or for the reply that Call awaits. A failed write, a closed socket or a malformed message sets
 * broken_, which lasts until Close.
 */
#include "platform/ui/present/x11_connection.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform::x11 {

namespace {

// How long the set-up exchange and a reply may take before we give up on a
// server that accepted the connection and then went silent.
constexpr int kReplyTimeoutMs = 10000;
// An authority file larger than this is not one.
constexpr size_t kMaxAuthorityBytes = size_t(1) << 20;

// A file that cannot be opened and one over the limit both give an empty result, so an oversized
// file is never parsed in part.
std::vector<uint8_t> ReadSmallFile(const std::string& path) {
  std::vector<uint8_t> out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  uint8_t buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    if (out.size() + n > kMaxAuthorityBytes) {
      out.clear();
      break;
    }
    out.insert(out.end(), buf, buf + n);
  }
  std::fclose(f);
  return out;
}

// A non-empty XAUTHORITY wins even if its file does not exist. An empty path makes Open go on
// without a cookie.
std::string AuthorityPath() {
  if (const char* p = std::getenv("XAUTHORITY"); p && *p) return p;
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::string(home) + "/.Xauthority";
  return {};
}

std::string HostName() {
  // The zeroed buffer and the length one short of it keep the name terminated even if gethostname
  // cuts it off.
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

int ConnectUnix(int32_t display) {
  const std::string path = "/tmp/.X11-unix/X" + std::to_string(display);
  // The abstract name first (no file needed), then the socket file.
  for (bool abstract : {true, false}) {
    // Each attempt gets a fresh socket, and the failed one is closed before the next.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // An abstract name starts with a zero byte, which the zeroed address already supplies, so the
    // path is copied in one byte later.
    const size_t offset = abstract ? 1 : 0;
    if (path.size() + offset >= sizeof addr.sun_path) {
      close(fd);
      return -1;
    }
    std::memcpy(addr.sun_path + offset, path.data(), path.size());
    // The length of an abstract address is part of its name, so no terminator may be counted; a
    // file path counts its own. For display 0 the path has 17 bytes, and with a 2-byte family
    // field both forms come to 20: 2 + 1 + 17 and 2 + 17 + 1.
    const socklen_t len =
        socklen_t(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), len) == 0) return fd;
    close(fd);
  }
  return -1;
}

// A signal restarts the wait with the full timeout. Readable also covers a hang-up or a socket
// error, which the following recv then reports.
bool WaitReadable(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  for (;;) {
    const int r = poll(&p, 1, timeoutMs);
    if (r > 0) return true;
    if (r == 0) return false;
    if (errno != EINTR) return false;
  }
}

// The timeout applies to each wait for more bytes, not to the whole read. On failure, part of data
// may already be filled.
bool ReadExactly(int fd, uint8_t* data, size_t n) {
  while (n > 0) {
    if (!WaitReadable(fd, kReplyTimeoutMs)) return false;
    const ssize_t r = recv(fd, data, n, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    data += r;
    n -= size_t(r);
  }
  return true;
}

}  // namespace

Connection::~Connection() { Close(); }

// Drops unsent requests and unread events. The set-up data and the error and byte counters stay as
// they were.
void Connection::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  broken_ = false;
  out_.clear();
  in_.clear();
  inStart_ = 0;
  events_.clear();
}

// Besides connecting, reports the address family and address under which the authority file lists
// this server; Open needs both to pick the cookie.
bool Connection::Connect(const DisplayName& name, std::string* authAddress, uint16_t* family,
                         std::string* error) {
  if (name.Local()) {
    fd_ = ConnectUnix(name.display);
    *family = kFamilyLocal;
    *authAddress = HostName();
    if (fd_ < 0) *error = "cannot reach the display's socket";
    return fd_ >= 0;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  // Display n listens on TCP port 6000 + n, so display 1 is port 6001.
  const std::string port = std::to_string(6000 + name.display);
  if (getaddrinfo(name.host.c_str(), port.c_str(), &hints, &list) != 0 || !list) {
    *error = "cannot resolve the display's host";
    return false;
  }
  // Tries the resolved addresses in order and stops at the first that connects.
  for (addrinfo* a = list; a && fd_ < 0; a = a->ai_next) {
    const int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    if (connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
      close(fd);
      continue;
    }
    fd_ = fd;
    int one = 1;
    // Small requests go out at once; large ones are written whole anyway.
    (void)setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // The authority file names a loopback server by the local host name.
    if (a->ai_family == AF_INET) {
      const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
      const uint32_t host = ntohl(in->sin_addr.s_addr);
      if ((host >> 24) == 127) {
        *family = kFamilyLocal;
        *authAddress = HostName();
      } else {
        *family = kFamilyInternet;
        // The raw four bytes in network order, not the dotted text.
        authAddress->assign(reinterpret_cast<const char*>(&in->sin_addr), 4);
      }
    } else if (a->ai_family == AF_INET6) {
      const auto* in6 = reinterpret_cast<const sockaddr_in6*>(a->ai_addr);
      if (IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr)) {
        *family = kFamilyLocal;
        *authAddress = HostName();
      } else {
        *family = kFamilyInternet6;
        authAddress->assign(reinterpret_cast<const char*>(&in6->sin6_addr), 16);
      }
    }
  }
  freeaddrinfo(list);
  if (fd_ < 0) *error = "cannot connect to the display's host";
  return fd_ >= 0;
}

bool Connection::Open(const char* display, std::string* error) {
  Close();
  if (!display) display = std::getenv("DISPLAY");
  if (!display || !*display) {
    *error = "no display";
    return false;
  }
  const std::optional<DisplayName> name = ParseDisplayName(display);
  if (!name) {
    *error = "bad display name";
    return false;
  }
  std::string authAddress;
  uint16_t family = kFamilyLocal;
  if (!Connect(*name, &authAddress, &family, error)) return false;

  std::string authName, authData;
  const std::string path = AuthorityPath();
  if (!path.empty()) {
    const auto cookie =
        FindCookie(ParseAuthority(ReadSmallFile(path)), family, authAddress, name->display);
    if (cookie) {
      authName = cookie->name;
      authData = cookie->data;
    }
  }
  const std::vector<uint8_t> request = SetupRequest(authName, authData);
  // The first 8 bytes of the answer tell how long the whole is, so they are read alone and the
  // rest follows once the buffer has its size.
  std::array<uint8_t, 8> head{};
  if (!WriteAll(request.data(), request.size()) || !ReadExactly(fd_, head.data(), head.size())) {
    *error = "the display did not answer";
    Close();
    return false;
  }
  std::vector<uint8_t> reply(SetupReplyLength(head));
  std::memcpy(reply.data(), head.data(), head.size());
  if (!ReadExactly(fd_, reply.data() + 8, reply.size() - 8) ||
      !ParseSetupReply(reply, &setup_, error)) {
    // A reason already given by ParseSetupReply is kept.
    if (error->empty()) *error = "the display's answer was cut short";
    Close();
    return false;
  }
  // A screen number the server does not have falls back to the first screen.
  screen_ = size_t(name->screen) < setup_.screens.size() ? size_t(name->screen) : 0;
  // Counts the zero bits below the mask's lowest set bit, so the mask must not be 0. NewId shifts
  // its counter by this: with mask 0xFF0 the shift is 4, and counter 3 becomes 0x30.
  idShift_ = 0;
  while (!((setup_.idMask >> idShift_) & 1)) ++idShift_;
  // The server counts requests anew on each connection, so the first request sent after this is
  // number 1.
  nextId_ = 0;
  seq_ = 0;
  return true;
}

uint32_t Connection::NewId() {
  ++nextId_;
  return setup_.idBase | ((nextId_ << idShift_) & setup_.idMask);
}

// Takes exactly one complete request per call, because the number returned is a count of calls. It
// rises even if the flush fails.
uint64_t Connection::Send(const std::vector<uint8_t>& request) {
  out_.insert(out_.end(), request.begin(), request.end());
  if (out_.size() >= 65536) Flush();
  return ++seq_;
}

uint64_t Connection::SendWithData(const std::vector<uint8_t>& head, std::span<const uint8_t> data) {
  out_.insert(out_.end(), head.begin(), head.end());
  // Pushes out the earlier requests and this head first, since the data bypasses out_ and must
  // follow them on the wire.
  Flush();
  if (!data.empty()) WriteAll(data.data(), data.size());
  // Requests are made of 4-byte units, so 10 bytes of data are followed by 2 zero bytes; without
  // them the server would misread what comes next.
  const size_t padding = Pad4(data.size()) - data.size();
  if (padding) {
    static const uint8_t zeros[4] = {};
    WriteAll(zeros, padding);
  }
  return ++seq_;
}

bool Connection::Flush() {
  if (out_.empty()) return IsOpen();
  const bool ok = WriteAll(out_.data(), out_.size());
  // Cleared after a failure too: part of it may have gone out, and sending it again would garble
  // the stream.
  out_.clear();
  return ok;
}

bool Connection::WriteAll(const uint8_t* data, size_t n) {
  if (!IsOpen()) return false;
  while (n > 0) {
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that could end
    // the process.
    const ssize_t w = send(fd_, data, n, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno == EAGAIN) {
      pollfd p{fd_, POLLOUT, 0};
      (void)poll(&p, 1, kReplyTimeoutMs);  // then try again or fail below
      continue;
    }
    if (w <= 0) {
      broken_ = true;
      return false;
    }
    bytesSent_ += uint64_t(w);
    data += w;
    n -= size_t(w);
  }
  return true;
}

bool Connection::Read(int timeoutMs) {
  if (!IsOpen()) return false;
  // A timeout is no failure: the result stays true while the connection is open.
  if (timeoutMs != 0 && !WaitReadable(fd_, timeoutMs)) return IsOpen();
  for (;;) {
    if (inStart_ > 0 && inStart_ == in_.size()) {
      in_.clear();
      inStart_ = 0;
    }
    const size_t old = in_.size();
    // Grows the buffer for one block and trims it to what arrived; the loop goes on until the
    // socket has nothing more.
    in_.resize(old + 65536);
    const ssize_t r = recv(fd_, in_.data() + old, 65536, MSG_DONTWAIT);
    if (r < 0) {
      in_.resize(old);
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      broken_ = true;
      return false;
    }
    in_.resize(old + size_t(r));
    // Zero bytes mean that the server closed the connection. Events framed earlier can still be
    // fetched with NextEvent.
    if (r == 0) {
      broken_ = true;
      return false;
    }
    Frame();
    if (broken_) return false;
  }
  Frame();
  return IsOpen();
}

void Connection::Frame() {
  for (;;) {
    const std::span<const uint8_t> avail(in_.data() + inStart_, in_.size() - inStart_);
    const size_t len = MessageLength(avail);
    if (len == SIZE_MAX) {
      broken_ = true;
      return;
    }
    if (len == 0 || len > avail.size()) {
      // Keep the buffer from growing without end while a reply arrives.
      if (inStart_ > 0 && inStart_ >= in_.size() / 2) {
        in_.erase(in_.begin(), in_.begin() + std::ptrdiff_t(inStart_));
        inStart_ = 0;
      }
      return;
    }
    const uint8_t* m = avail.data();
    const uint16_t seq = Get16(m + 2);
    // Messages carry just the low 16 bits of the sequence number, so request 65541 is matched as
    // 5.
    const bool forWait = waitSeq_ && uint16_t(*waitSeq_) == seq;
    if (m[0] == kReply) {
      if (forWait) reply_.emplace(m, m + len);
      // Replies nobody waits for (a timed-out call) are dropped.
    } else if (m[0] == kError) {
      // An error ends the wait of its own Call and is queued as an event as well, so callers see
      // it either way.
      ++errors_;
      if (forWait) replyFailed_ = true;
      Event e;
      std::memcpy(e.data(), m, 32);
      events_.push_back(e);
    } else if ((m[0] & 0x7F) != kGenericEvent) {
      Event e;
      std::memcpy(e.data(), m, 32);
      events_.push_back(e);
    }
    inStart_ += len;
  }
}

// Takes from the queue without reading the socket; Read or Call has to fill it.
bool Connection::NextEvent(Event* event) {
  if (events_.empty()) return false;
  *event = events_.front();
  events_.pop_front();
  return true;
}

std::optional<std::vector<uint8_t>> Connection::Call(const std::vector<uint8_t>& request) {
  waitSeq_ = Send(request);
  reply_.reset();
  replyFailed_ = false;
  Flush();
  // One deadline for the whole call, so a steady stream of events cannot prolong the wait.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReplyTimeoutMs);
  while (!reply_ && !replyFailed_ && IsOpen()) {
    Frame();
    if (reply_ || replyFailed_) break;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          until - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) {
      broken_ = true;  // a server that stops answering is gone for us
      break;
    }
    Read(int(left));
  }
  waitSeq_.reset();
  std::optional<std::vector<uint8_t>> out = std::move(reply_);
  // Moving from an optional leaves it engaged with an emptied vector, so it needs an explicit
  // reset.
  reply_.reset();
  return out;
}

// This request always has a reply, and the server answers in order, so errors from earlier
// requests are in the event queue by then.
bool Connection::Sync() {
  return Call(Request(43, 0).Finish()).has_value();  // GetInputFocus
}

uint32_t Connection::Atom(std::string_view name, bool onlyIfExists) {
  Request r(16, onlyIfExists ? 1 : 0);
  r.U16(uint16_t(name.size())).U16(0).Bytes(name.data(), name.size());
  const auto reply = Call(r.Finish());
  // The atom sits at byte 8 of the reply. With onlyIfExists, 0 can also mean that no such atom
  // exists.
  return reply ? Get32(reply->data() + 8) : 0;
}

}  // namespace platform::x11

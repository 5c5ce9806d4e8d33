// One connection to an X server over its socket: finding the display
// (unix socket, or TCP for a host name), the MIT-MAGIC-COOKIE-1 from the
// authority file, the set-up exchange, resource ids, buffered requests with
// their sequence numbers, and reading: events kept in arrival order, a
// request's reply waited for while events queue up behind it. A server that
// sends what does not frame breaks the connection; nothing it sends is
// trusted beyond the framing checks of x11_wire.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/present/x11_wire.h"

namespace platform::x11 {

using Event = std::array<uint8_t, 32>;

class Connection {
 public:
  Connection() = default;
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Connects to the display (null: $DISPLAY); false with the reason.
  bool Open(const char* display, std::string* error);
  void Close();
  [[nodiscard]] bool IsOpen() const { return fd_ >= 0 && !broken_; }
  [[nodiscard]] int Fd() const { return fd_; }
  [[nodiscard]] const ServerSetup& Info() const { return setup_; }
  [[nodiscard]] const Screen& DefaultScreen() const { return setup_.screens[screen_]; }
  // The largest request in bytes.
  [[nodiscard]] size_t MaxRequestBytes() const { return size_t(setup_.maxRequestUnits) * 4; }

  [[nodiscard]] uint32_t NewId();

  // Queues a request; its sequence number.
  uint64_t Send(const std::vector<uint8_t>& request);
  // A request whose body is large: the head is queued, the data written
  // straight after without another copy. The head's length field must
  // already count the data.
  uint64_t SendWithData(const std::vector<uint8_t>& head, std::span<const uint8_t> data);
  bool Flush();

  // Reads whatever the server has sent, waiting up to timeoutMs (-1: until
  // something comes, 0: not at all) for the first bytes. False once the
  // connection is gone.
  bool Read(int timeoutMs);
  // The next event in arrival order (errors too: type 0).
  bool NextEvent(Event* event);
  [[nodiscard]] bool HasEvents() const { return !events_.empty(); }
  [[nodiscard]] const std::deque<Event>& Events() const { return events_; }
  // Sends the request, waits for its reply (events are kept); empty when
  // the server answers with an error or the connection breaks.
  std::optional<std::vector<uint8_t>> Call(const std::vector<uint8_t>& request);
  // A round trip: every earlier request has been handled once it returns.
  bool Sync();
  // Interns an atom (0 on failure).
  uint32_t Atom(std::string_view name, bool onlyIfExists = false);

  [[nodiscard]] uint64_t ErrorCount() const { return errors_; }
  [[nodiscard]] uint64_t BytesSent() const { return bytesSent_; }
  [[nodiscard]] uint64_t RequestsSent() const { return seq_; }

 private:
  bool Connect(const DisplayName& name, std::string* auth_family_address, uint16_t* family,
               std::string* error);
  bool WriteAll(const uint8_t* data, size_t n);
  // Moves whole messages from the input buffer to the event queue, or to
  // the reply being waited for.
  void Frame();

  int fd_ = -1;
  bool broken_ = false;
  ServerSetup setup_;
  size_t screen_ = 0;
  uint32_t nextId_ = 0;
  uint32_t idShift_ = 0;
  uint64_t seq_ = 0;
  std::vector<uint8_t> out_;
  std::vector<uint8_t> in_;
  size_t inStart_ = 0;
  std::deque<Event> events_;
  // The reply being waited for.
  std::optional<uint64_t> waitSeq_;
  std::optional<std::vector<uint8_t>> reply_;
  bool replyFailed_ = false;
  uint64_t errors_ = 0;
  uint64_t bytesSent_ = 0;
};

}  // namespace platform::x11

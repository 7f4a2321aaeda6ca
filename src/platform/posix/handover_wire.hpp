#pragma once
// The hand-over on a POSIX stream socket: the data identifier and the data length (32-bit
// each, host order), then the data; the running instance answers with one byte once it has
// handled the message. Plain code without system calls, so the fuzz build has it too.
#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

std::string frame_handover(std::uint32_t id, std::string_view data);

// Reassembles one framed message from the bytes of a connection as they arrive. It never
// holds more than one header and kMaxHandoverBytes of data.
class HandoverReader {
 public:
  enum class Status { NeedMore, Complete, TooLarge };
  // Takes what it needs of `bytes`; bytes after a whole message are ignored.
  Status feed(std::string_view bytes);
  Status status() const { return status_; }
  std::uint32_t id() const { return id_; }
  const std::string& data() const { return data_; }

 private:
  char header_[8] = {};
  std::size_t header_size_ = 0;
  std::uint32_t length_ = 0;
  std::uint32_t id_ = 0;
  std::string data_;
  Status status_ = Status::NeedMore;
};

}  // namespace qv

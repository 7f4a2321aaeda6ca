/*
 * Frames a hand-over as an 8-byte header, the identifier then the length in native byte order,
 * followed by the data, and reassembles such frames from pieces as they arrive.
 */
#include "platform/posix/handover_wire.hpp"

#include <algorithm>
#include <cstring>

#include "platform/handover_text.hpp"

namespace qv {

std::string frame_handover(std::uint32_t id, std::string_view data) {
  std::string out(8, '\0');
  const auto length = static_cast<std::uint32_t>(data.size());
  std::memcpy(out.data(), &id, 4);
  std::memcpy(out.data() + 4, &length, 4);
  out.append(data);
  return out;
}

HandoverReader::Status HandoverReader::feed(std::string_view bytes) {
  if (status_ != Status::NeedMore) return status_;
  if (header_size_ < sizeof header_) {
    const std::size_t take = std::min(bytes.size(), sizeof header_ - header_size_);
    std::memcpy(header_ + header_size_, bytes.data(), take);
    header_size_ += take;
    bytes.remove_prefix(take);
    if (header_size_ < sizeof header_) return status_;
    std::memcpy(&id_, header_, 4);
    std::memcpy(&length_, header_ + 4, 4);
    // A length over kMaxHandoverBytes ends the frame before any data is kept.
    if (length_ > kMaxHandoverBytes) return status_ = Status::TooLarge;
  }
  // Bytes past the stated length are ignored, and a zero length completes as soon as the header is
  // in.
  const std::size_t take = std::min<std::size_t>(bytes.size(), length_ - data_.size());
  data_.append(bytes.data(), take);
  if (data_.size() == length_) status_ = Status::Complete;
  return status_;
}

}  // namespace qv

// The hand-over's framing on the POSIX socket.
#include "platform/posix/handover_wire.hpp"

#include <gtest/gtest.h>

#include "platform/handover_text.hpp"

namespace qv {
namespace {

using Status = HandoverReader::Status;

// Feeding one byte per call shows the reader keeps partial input between calls: every byte but the
// last answers NeedMore, and only the last completes.
TEST(HandoverWire, ReaderReassemblesChunksAndRefusesOversizedMessages) {
  const std::string framed = frame_handover(kHandoverMessageId, encode_handover_text({"/w", {"/p", "x"}}));
  HandoverReader reader;
  for (size_t i = 0; i + 1 < framed.size(); ++i) ASSERT_EQ(reader.feed(framed.substr(i, 1)), Status::NeedMore) << i;
  ASSERT_EQ(reader.feed(framed.substr(framed.size() - 1)), Status::Complete);
  EXPECT_EQ(reader.id(), 1542u);
  EXPECT_EQ(decode_handover_text(reader.data()).args, (std::vector<std::string>{"/p", "x"}));

  HandoverReader big;
  // The first four bytes of a real frame are kept, and a four-byte length one above
  // kMaxHandoverBytes follows in the machine's byte order, so the reader meets an over-long length
  // before any data.
  std::string header = frame_handover(7, "").substr(0, 4);
  const std::uint32_t length = kMaxHandoverBytes + 1;
  header.append(reinterpret_cast<const char*>(&length), 4);
  EXPECT_EQ(big.feed(header), Status::TooLarge);
  // Once TooLarge, further input gets the same answer.
  EXPECT_EQ(big.feed("more"), Status::TooLarge);
}

TEST(HandoverWire, ReaderTakesOneMessageAndNothingAfterIt) {
  const std::string framed = frame_handover(kHandoverMessageId, "abc");
  HandoverReader reader;
  // The megabyte after the frame arrives in the same call and is not read as a second message.
  EXPECT_EQ(reader.feed(framed + std::string(1 << 20, 'z')), Status::Complete);
  EXPECT_EQ(reader.data(), "abc");
  EXPECT_EQ(reader.feed("later"), Status::Complete);
  EXPECT_EQ(reader.data(), "abc");

  // The largest message there may be arrives whole.
  HandoverReader largest;
  // Exactly kMaxHandoverBytes is accepted, so the limit includes its own value.
  EXPECT_EQ(largest.feed(frame_handover(9, std::string(kMaxHandoverBytes, 'q'))), Status::Complete);
  EXPECT_EQ(largest.id(), 9u);
  EXPECT_EQ(largest.data().size(), kMaxHandoverBytes);
}

}  // namespace
}  // namespace qv

#pragma once
// Reads a call's page arguments by key, for the command table and the shell's built-in
// commands alike. A refusal is the command bridge's whole text:
// "invalid args `{key}` for command `{command}`: {reason}".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/json.hpp"
#include "util/expected.hpp"

namespace qv {

class ArgumentReader {
 public:
  // `args` that is not an object counts as every key absent. `command` is the name the
  // refusal texts give; `args` and `command` must outlive the reader.
  ArgumentReader(Json& args, std::string_view command) : args_(args), command_(command) {}

  // A string of any length, taken unchanged (moved out of the arguments); absent, null
  // and every other kind are refused.
  Expected<std::string, std::string> text(std::string_view key);
  // A string; absent or null is no value, any other kind is refused.
  Expected<std::optional<std::string>, std::string> optional_text(std::string_view key);
  // A whole number in the signed 64-bit range.
  Expected<std::int64_t, std::string> i64(std::string_view key) const;
  // A whole number from 0 to 4,294,967,295.
  Expected<std::uint32_t, std::string> u32(std::string_view key) const;
  // A value of any kind; only absence is refused.
  Expected<Json*, std::string> value(std::string_view key);

  // The refusal of `key` with a reason of the caller's own.
  std::string refusal(std::string_view key, std::string_view reason) const;

 private:
  std::string missing(std::string_view key) const;

  Json& args_;
  std::string_view command_;
};

}  // namespace qv

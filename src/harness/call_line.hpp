#pragma once
// One line of the driver's input, {"id": …, "cmd": "…", "args": …}, and the lines it answers.
#include <string>
#include <string_view>

#include "json/json.hpp"
#include "util/expected.hpp"

namespace qv::harness {

struct CallLine {
  Json id;               // null when absent
  std::string command;
  Json args;             // {} when absent, otherwise as given
};

struct BadLine {
  Json id;               // the line's "id" when it is an object that has one, else null
  std::string message;   // what is wrong
};

Expected<CallLine, BadLine> parse_call_line(std::string_view line);

// {"id":…,"ok":…} or {"id":…,"err":…}. `json_text` is spliced in as written, so records
// keep their field order.
std::string answer_line(const Json& id, bool ok, std::string_view json_text);

}  // namespace qv::harness

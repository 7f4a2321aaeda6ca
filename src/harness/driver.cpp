/*
 * Parses each input line, answers a malformed one at once, and dispatches the rest with a
 * responder that writes the answer line and then lowers the count of pending calls.
 * wait_until_answered blocks on that count, which the mutex guards and the condition variable
 * signals when it reaches zero.
 */
#include "harness/driver.hpp"

#include <memory>
#include <string>

#include "harness/call_line.hpp"
#include "commands/command_table.hpp"

namespace qv::harness {

void Driver::read_calls(std::istream& input) {
  std::string line;
  while (std::getline(input, line)) handle_line(line);
}

void Driver::wait_until_answered() {
  std::unique_lock lock(mutex_);
  all_answered_.wait(lock, [this] { return waiting_ == 0; });
}

void Driver::call_started() {
  std::lock_guard lock(mutex_);
  ++waiting_;
}

void Driver::call_answered() {
  std::lock_guard lock(mutex_);
  if (--waiting_ == 0) all_answered_.notify_all();
}

void Driver::handle_line(std::string_view line) {
  auto parsed = parse_call_line(line);
  if (!parsed) {
    output_.write_line(answer_line(parsed.error().id, false, write_json(Json(parsed.error().message))));
    return;
  }
  CallLine& call = *parsed;

  // Counted before dispatch, so an answer given at once cannot wrap the unsigned count or wake the
  // waiter too early.
  call_started();
  auto responder = std::make_shared<Responder>([this, id = call.id](bool ok, std::string json_text) {
    output_.write_line(answer_line(id, ok, json_text));
    call_answered();
  });
  dispatch_command(app_, InvokeCall{call.command, std::move(call.args), "main", responder});
}

}  // namespace qv::harness

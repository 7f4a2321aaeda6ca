#pragma once
// One call of the page: a command name, its JSON arguments, the calling window and the
// means to answer it exactly once.
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "json/json.hpp"

namespace qv {

// Answers a call once: resolve with the compact JSON text of the result, or reject with
// the JSON text of the error value. Later answers are ignored.
class Responder {
 public:
  using Sink = std::function<void(bool ok, std::string json_text)>;
  explicit Responder(Sink sink) : sink_(std::move(sink)) {}
  void resolve(std::string json_text) { answer(true, std::move(json_text)); }
  void reject(std::string json_text) { answer(false, std::move(json_text)); }
  void reject_text(const std::string& message) { reject(write_json(Json(message))); }
  bool answered() const { return answered_.load(); }

 private:
  void answer(bool ok, std::string json_text) {
    if (answered_.exchange(true)) return;
    sink_(ok, std::move(json_text));
  }
  Sink sink_;
  std::atomic<bool> answered_{false};
};

struct InvokeCall {
  std::string command;
  Json args = Json::object();
  std::string window_label = "main";
  std::shared_ptr<Responder> responder;
};

}  // namespace qv

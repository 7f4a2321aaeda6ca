#pragma once
// The scripted page. It renders and runs nothing: a navigation asks the program's
// resource handler for the document and every file the document and its scripts refer to,
// reporting each answer; then it follows the steps that the test appends to steps.jsonl,
// one JSON object a line:
//
//   {"post": "<text>"}             the page's bridge posts this string
//   {"post_json": <value>}         … or this JSON value (no string form)
//     either with "source": "<url>" to post from another page than the one shown
//   {"request": "<url>"}           the page fetches this address
//   {"navigate": "<url>"}          a navigation the user starts (a dropped file or link)
//   {"open_window": "<url>"}       the page asks for a new window (window.open)
//   {"window": "state"}            report the window's state
//   {"window": "minimize"}         minimize the window
//   {"window": "cover"}            put another window in front of it, with the focus
//   {"window": "close"}            the window's close button
//   {"window": "end_session"}      Windows ends the user's session
//
// and reports what the program sends the page: answers to calls (by call id), other
// scripts it runs, messages it posts.
#include <cstdint>
#include <functional>
#include <string>

#include "resources.hpp"
#include "support.hpp"

namespace qv::standin {

class WebView;

class Page {
 public:
  explicit Page(WebView& view) : view_(view) {}
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;

  // UI thread, never within the program's call.
  void navigate(const std::string& uri, bool user_initiated);
  // A script the program runs in the page.
  void run_script(const std::string& script);

 private:
  // Asks the program's handler for `uri`; `done` gets whether it was answered.
  void request(const std::string& uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
               std::function<void(const Served&)> done);
  void load_references(const std::string& uri, const Served& served, std::function<void()> done);
  void start_steps();
  void poll_steps();
  void run_step(const Json& step);
  void post(const std::string& message, bool as_json, const std::string& source);

  WebView& view_;
  UINT64 navigations_ = 0;
  int bodies_ = 0;
  bool steps_started_ = false;
  std::uint64_t steps_read_ = 0;
  std::string partial_line_;
  int step_index_ = 0;
};

// Reads the answer script of the page's bridge, "….answer(<id>, <true|false>, <JSON string
// literal>);", into {"answer": id, "ok": bool, "value": value}; null for any other script.
Json parse_answer_script(const std::string& script);

}  // namespace qv::standin

#pragma once
// A web host without a display: posted tasks wait in a queue until the test, standing in
// for the UI thread, runs them; the window records what the shell asks of it.
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "shell/web_host.hpp"

namespace qv::testing {

class FakeWebWindow : public shell::WebWindow {
 public:
  void add_page_script(std::string_view source) override { page_scripts.emplace_back(source); }
  void load(const std::string& url) override { page_url = url; }
  void evaluate(const std::string& script) override {
    if (std::this_thread::get_id() != ui_thread) ++evaluated_off_ui_thread;
    evaluated.push_back(script);
  }
  std::string url() const override { return page_url; }
  void show() override { actions.push_back("show"); }
  void hide() override { actions.push_back("hide"); }
  void focus() override { actions.push_back("focus"); }
  void unminimize() override { actions.push_back("unminimize"); }

  std::string page_url = std::string(shell::kPageOrigin) + "/index.html";
  std::vector<std::string> page_scripts, evaluated, actions;
  int evaluated_off_ui_thread = 0;
  const std::thread::id ui_thread = std::this_thread::get_id();
};

class FakeWebHost : public shell::WebHost {
 public:
  void serve(std::string_view, Server) override {}
  std::unique_ptr<shell::WebWindow> open_window(const shell::WindowConfig&, const shell::WindowIcon&,
                                                shell::WindowEvents) override {
    return std::make_unique<FakeWebWindow>();
  }
  void post(std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  void run() override { run_posted(); }
  void quit() override {}

  // Runs every task posted so far, and those they post, on the calling thread.
  int run_posted() {
    int ran = 0;
    for (;;) {
      std::function<void()> task;
      {
        std::lock_guard lock(mutex_);
        if (tasks_.empty()) return ran;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
      ++ran;
    }
  }

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
};

}  // namespace qv::testing

// qv-fake-account-service: the stand-in account service as a process of its own.
//
//   qv-fake-account-service --script routes.json --ca-out ca.pem [--requests-out log.jsonl]
//   qv-fake-account-service --demo demo.json [--state NAME] --ca-out ca.pem [--script routes.json] [...]
//
// routes.json: {"routes": [{"method": "GET", "path": "/api/auth/me", "status": 200,
//                           "body": <JSON value> | "body_text": "<raw text>",
//                           "headers": [["set-cookie", "sid=1; Path=/"], ...]} or
//                          {"method": ..., "path": ..., "hang": true} (never answered), ...]}
// Every request of a route gets the same answer; anything else gets 404. With --demo,
// anything else is answered by the demo account of that data set (demo_account.hpp),
// which starts in the state NAME (the data set's default without --state) and tells on
// standard error, one line each, what a person would learn by mail or from the payment
// page (the device code, a payment going through). Prints the base URL
// (https://127.0.0.1:<port>) as one line on standard output once it is listening, and
// with --requests-out appends each request as a JSON line (method, target, headers, body).
// Runs until SIGTERM or SIGINT.
#include <csignal>
#include <fstream>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <pthread.h>
#include <string>

#include "demo_account.hpp"
#include "fake_account_service.hpp"

using qv::testing::FakeAccountService;
using qv::testing::FakeRequest;
using qv::testing::FakeResponse;

namespace {

int usage() {
  std::cerr << "usage: qv-fake-account-service [--script FILE] [--demo FILE [--state NAME]] --ca-out FILE "
               "[--requests-out FILE]\n"
               "       (--script, --demo or both)\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string script_path, ca_out, requests_out, demo_path, demo_state;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (i + 1 >= argc) return usage();
    if (arg == "--script") script_path = argv[++i];
    else if (arg == "--ca-out") ca_out = argv[++i];
    else if (arg == "--requests-out") requests_out = argv[++i];
    else if (arg == "--demo") demo_path = argv[++i];
    else if (arg == "--state") demo_state = argv[++i];
    else return usage();
  }
  if ((script_path.empty() && demo_path.empty()) || ca_out.empty() || (!demo_state.empty() && demo_path.empty()))
    return usage();

  auto read = [](const std::string& path, nlohmann::json& out) {
    if (path.empty()) return true;
    try {
      std::ifstream in(path);
      out = nlohmann::json::parse(in);
      return true;
    } catch (const std::exception& e) {
      std::cerr << "qv-fake-account-service: cannot read " << path << ": " << e.what() << "\n";
      return false;
    }
  };
  nlohmann::json script, demo_data;
  if (!read(script_path, script) || !read(demo_path, demo_data)) return 1;

  // Signals are taken by sigwait below; block them before any thread starts.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  FakeAccountService service;
  if (!demo_path.empty()) {
    auto demo = qv::testing::DemoAccount::create(demo_data, demo_state, service.base_url(), [](const std::string& line) {
      std::cerr << "demo service: " << line << std::endl;
    });
    if (!demo) {
      std::cerr << "qv-fake-account-service: " << demo_path << ": " << demo.error() << "\n";
      return 1;
    }
    std::shared_ptr<qv::testing::DemoAccount> account(std::move(*demo));
    std::cerr << "demo service: " << account->greeting() << std::endl;
    service.set_handler([account](const FakeRequest& r) { return account->handle(r); });
  }
  try {
    const nlohmann::json routes =
        script_path.empty() ? nlohmann::json::array() : script.value("routes", nlohmann::json::array());
    for (const auto& route : routes) {
      FakeResponse r = route.value("hang", false) ? FakeResponse::hang() : FakeResponse{};
      r.status = route.value("status", 200u);
      if (route.contains("body_text")) r.body = route["body_text"].get<std::string>();
      else if (route.contains("body")) {
        r.body = route["body"].dump();
        r.headers.emplace_back("content-type", "application/json");
      }
      for (const auto& h : route.value("headers", nlohmann::json::array()))
        r.headers.emplace_back(h.at(0).get<std::string>(), h.at(1).get<std::string>());
      service.on(route.at("method").get<std::string>(), route.at("path").get<std::string>(), std::move(r));
    }
  } catch (const std::exception& e) {
    std::cerr << "qv-fake-account-service: bad script: " << e.what() << "\n";
    return 1;
  }

  std::ofstream log;
  std::mutex log_mutex;
  if (!requests_out.empty()) {
    log.open(requests_out, std::ios::app);
    service.set_observer([&](const FakeRequest& r) {
      nlohmann::json headers = nlohmann::json::array();
      for (const auto& [n, v] : r.headers) headers.push_back({n, v});
      std::lock_guard lock(log_mutex);
      log << nlohmann::json{{"method", r.method}, {"target", r.target}, {"headers", headers}, {"body", r.body}}.dump()
          << std::endl;
    });
  }

  {
    std::ofstream ca(ca_out, std::ios::trunc);
    ca << service.ca_pem();
    if (!ca) {
      std::cerr << "qv-fake-account-service: cannot write " << ca_out << "\n";
      return 1;
    }
  }
  std::cout << service.base_url() << std::endl;

  int sig = 0;
  sigwait(&signals, &sig);

  service.set_observer(nullptr);
  return 0;
}

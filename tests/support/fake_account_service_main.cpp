// qv-fake-account-service: the stand-in account service as a process of its own.
//
//   qv-fake-account-service --script routes.json --ca-out ca.pem [--requests-out log.jsonl]
//
// routes.json: {"routes": [{"method": "GET", "path": "/api/auth/me", "status": 200,
//                           "body": <JSON value> | "body_text": "<raw text>",
//                           "headers": [["set-cookie", "sid=1; Path=/"], ...]}, ...]}
// Every request of a route gets the same answer; anything else gets 404. Prints the base
// URL (https://127.0.0.1:<port>) as one line on standard output once it is listening, and
// with --requests-out appends each request as a JSON line (method, target, headers, body).
// Runs until SIGTERM or SIGINT.
#include <csignal>
#include <fstream>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <pthread.h>
#include <string>

#include "fake_account_service.hpp"

using qv::testing::FakeAccountService;
using qv::testing::FakeRequest;
using qv::testing::FakeResponse;

namespace {

int usage() {
  std::cerr << "usage: qv-fake-account-service --script FILE --ca-out FILE [--requests-out FILE]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string script_path, ca_out, requests_out;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (i + 1 >= argc) return usage();
    if (arg == "--script") script_path = argv[++i];
    else if (arg == "--ca-out") ca_out = argv[++i];
    else if (arg == "--requests-out") requests_out = argv[++i];
    else return usage();
  }
  if (script_path.empty() || ca_out.empty()) return usage();

  nlohmann::json script;
  try {
    std::ifstream in(script_path);
    script = nlohmann::json::parse(in);
  } catch (const std::exception& e) {
    std::cerr << "qv-fake-account-service: cannot read " << script_path << ": " << e.what() << "\n";
    return 1;
  }

  // Signals are taken by sigwait below; block them before any thread starts.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  FakeAccountService service;
  try {
    for (const auto& route : script.value("routes", nlohmann::json::array())) {
      FakeResponse r;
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

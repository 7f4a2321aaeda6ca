/*
 * Builds the --help text: the synopsis, a fixed description of the options and the line format,
 * then one line per command from the table that command_usages returns, with its argument keys and
 * kinds.
 */
#include "harness/usage.hpp"

namespace qv::harness {

const std::vector<CommandUsage>& command_usages() {
  // A function-local static is built once, on the first call, and its initialization is
  // thread-safe; the returned reference stays valid for the rest of the program, and this order is
  // the order --help lists.
  static const std::vector<CommandUsage> commands{
      {"login", {{"email", "text"}, {"password", "text"}}},
      {"verify_device", {{"email", "text"}, {"code", "text"}}},
      {"register", {{"email", "text"}, {"password", "text"}, {"refCode", "text or null"}}},
      {"resend_code", {{"email", "text"}}},
      {"try_resume_session", {}},
      {"logout", {}},
      {"get_sessions", {}},
      {"revoke_session", {{"sessionId", "integer"}}},
      {"get_plans", {}},
      {"get_subscription", {}},
      {"create_payment", {{"planKey", "text"}}},
      {"get_payment_status", {{"paymentId", "text"}}},
      {"connect_vpn", {{"serverId", "text or null"}}},
      {"disconnect_vpn", {}},
      {"vpn_status", {}},
  };
  return commands;
}

std::string usage_text() {
  std::string text(kSynopsis);
  text +=
      "\n\n"
      "Runs the client's core without a window: one call per line on standard input, one\n"
      "answer per line on standard output.\n"
      "\n"
      "Options (the first four are required):\n"
      "  --api-base-url URL         the account service's https origin, no path\n"
      "  --ca-file PEM              the root certificates to trust for it\n"
      "  --data-dir DIR             stands for the per-user application-data folder\n"
      "                             (\"session.bin\", \"runtime/\")\n"
      "  --resource-dir DIR         stands for the program's folder (the engine in \"binaries/\")\n"
      "  --engine-fallback-dir DIR  whose \"binaries/\" is searched when DIR has no engine\n"
      "                             (default: the folder compiled in)\n"
      "  -h, --help                 prints this text and exits\n"
      "\n"
      "Input, one JSON object per line, each dispatched as soon as it is read:\n"
      "  {\"id\": any, \"cmd\": \"name\", \"args\": {...}}     (no \"args\" means {})\n"
      "Output, one line per answer in the order answered:\n"
      "  {\"id\": ..., \"ok\": result}  or  {\"id\": ..., \"err\": error}\n"
      "  {\"open_url\": \"...\"}           a link handed to the opener (nothing is opened)\n"
      "At the end of input it waits for every answer, stops the engine and exits 0; SIGTERM,\n"
      "SIGINT or SIGHUP end it at once (the engine stopped), with 128 + the signal's number.\n"
      "\n"
      "Commands and their arguments:\n";
  for (const auto& command : command_usages()) {
    std::string line = "  " + std::string(command.name);
    // Pads the indent and name to 22 columns so the argument lists line up: "  login" (7 chars)
    // gets 15 spaces. resize would also cut a longer line; the longest name here,
    // try_resume_session, fills 20.
    line.resize(22, ' ');
    // Commands without arguments print {}, which matches the input rule that a missing "args"
    // means {}.
    if (command.args.empty()) {
      line += "{}";
    } else {
      line += "{";
      // Each argument prints as "key": kind, separated by commas with the kind unquoted, so
      // register gives {"email": text, "password": text, "refCode": text or null}.
      for (std::size_t i = 0; i < command.args.size(); ++i) {
        if (i > 0) line += ", ";
        line += "\"" + std::string(command.args[i].key) + "\": " + std::string(command.args[i].kind);
      }
      line += "}";
    }
    text += line + "\n";
  }
  return text;
}

}  // namespace qv::harness

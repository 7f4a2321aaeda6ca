#pragma once
// A request and its answer as the client's callers see them.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qv {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method;  // "GET", "POST", "DELETE", ...
  std::string url;     // absolute https URL
  HttpHeaders headers;  // the request's own headers, e.g. content-type
  std::optional<std::string> body;
};

struct HttpResponse {
  unsigned status = 0;
  HttpHeaders headers;
  // nullopt when the body could not be read: the connection broke while it came, or it
  // was longer than the client takes.
  std::optional<std::string> body;
};

}  // namespace qv

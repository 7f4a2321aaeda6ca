/*
 * Checks how handle_response turns an HTTP status and an optional body into either a JSON value or
 * an ApiError, and how each ApiError kind is written as JSON. The outcome helper folds both
 * branches into one string, so each table row states the branch and its JSON together. The tables
 * expect these results: a 2xx body is read as JSON, and an empty or absent body becomes an empty
 * object. A 401 gives Unauthorized whatever JSON it carries, other statuses give an Api error with
 * the "detail" string or "Request failed", and a body that is not JSON gives Decode for any
 * status.
 */
#include "api_client/api_error.hpp"

#include <gtest/gtest.h>

namespace qv {
namespace {

// The "value:" and "error:" prefixes keep a value from comparing equal to an error with the same
// JSON; the error is moved out of the result before serialize_api_error writes it.
std::string outcome(unsigned status, std::optional<std::string_view> body) {
  auto r = handle_response(status, body);
  if (r) return "value:" + write_json(*r);
  return "error:" + write_json(serialize_api_error(std::move(r).error()));
}

// Rows to note: a body of only spaces is not treated as empty and fails at column 3. "detail"
// counts only as a JSON string, so null, an array, a top-level array or the key "Detail" all fall
// back to "Request failed". With a repeated "detail" the later value wins, and 302 gives an error,
// not a value.
TEST(HandleResponse, Table) {
  struct Case {
    unsigned status;
    std::optional<std::string_view> body;
    const char* expected;
  } cases[] = {
      {200, R"({"a":1})", R"(value:{"a":1})"},
      {204, "", "value:{}"},
      {200, std::nullopt, "value:{}"},
      {200, "  ", "error:{\"Decode\":\"syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal at line 1 column 3\"}"},
      {200, "{}\n", "value:{}"},
      {401, R"({"detail":"no"})", R"(error:"Unauthorized")"},
      {401, "", R"(error:"Unauthorized")"},
      {401, std::nullopt, R"(error:"Unauthorized")"},
      {500, R"({"detail":"boom"})", R"(error:{"Api":"boom"})"},
      {500, R"({"detail":""})", R"(error:{"Api":""})"},
      {500, R"({"detail":null})", R"(error:{"Api":"Request failed"})"},
      {500, R"({"detail":[1]})", R"(error:{"Api":"Request failed"})"},
      {500, R"([{"detail":"x"}])", R"(error:{"Api":"Request failed"})"},
      {500, "", R"(error:{"Api":"Request failed"})"},
      {500, std::nullopt, R"(error:{"Api":"Request failed"})"},
      {404, R"({"detail":"a","detail":"b"})", R"(error:{"Api":"b"})"},
      {302, R"({"Detail":"x"})", R"(error:{"Api":"Request failed"})"},
  };
  // value_or labels an absent body in the failure message so that nullopt rows can be told apart
  // from empty-string rows.
  for (const auto& c : cases) EXPECT_EQ(outcome(c.status, c.body), c.expected) << c.status << " " << c.body.value_or("<unread>");
}

// A body with a NUL byte after the value is not JSON; one with more values than a document
// may hold is a body that cannot be read, so it counts as empty.
TEST(HandleResponse, NulAndTooManyValues) {
  using namespace std::string_literals;
  // The s literal keeps the bytes after the NUL; built from a plain char pointer, the string would
  // end at the NUL. The 14 characters before it put the NUL at column 15, as the first expected
  // message says.
  const std::string nul = "{\"detail\":\"x\"}\0<html>"s;
  std::string many = "[";
  // kMaxJsonValues empty objects plus the enclosing array make one value more than the limit. With
  // a 500 the "detail" inside is lost and the reply falls back to "Request failed", while 401
  // still gives Unauthorized.
  for (std::size_t i = 0; i < kMaxJsonValues; ++i) many += i == 0 ? "{}" : ",{}";
  many += "]";
  const std::string many_with_detail = "{\"detail\":\"x\",\"m\":" + many + "}";
  struct Case {
    unsigned status;
    std::string body;
    const char* expected;
  } cases[] = {
      {500, nul, R"(error:{"Decode":"unexpected NUL byte; expected end of input at line 1 column 15"})"},
      {200, "{\"has_subscription\":true}\0garbage"s, R"(error:{"Decode":"unexpected NUL byte; expected end of input at line 1 column 26"})"},
      {200, many, "value:{}"},
      {500, many_with_detail, R"(error:{"Api":"Request failed"})"},
      {401, many, R"(error:"Unauthorized")"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.status, c.body), c.expected) << c.status;
}

// Even 401, which otherwise yields Unauthorized whatever the body holds, is expected to report
// Decode when the body is not JSON at all.
TEST(HandleResponse, NotJsonIsDecodeWhateverTheStatus) {
  for (unsigned status : {200u, 401u, 404u, 500u}) {
    auto r = handle_response(status, "<html>oops</html>");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, ApiError::Kind::Decode) << status;
  }
}

// Unauthorized carries no text and is written as a bare string, while the other kinds are
// single-key objects. An empty Api message stays an empty string, and http_error_text wraps a
// transport message as a Network error.
TEST(ApiErrorJson, Forms) {
  EXPECT_EQ(write_json(to_invoke_error(ApiError::network("n"))), R"({"Network":"n"})");
  EXPECT_EQ(write_json(to_invoke_error(ApiError::api(""))), R"({"Api":""})");
  EXPECT_EQ(write_json(to_invoke_error(ApiError::decode("d"))), R"({"Decode":"d"})");
  EXPECT_EQ(write_json(to_invoke_error(ApiError::unauthorized())), R"("Unauthorized")");
  EXPECT_EQ(http_error_text("connection refused"), ApiError::network("connection refused"));
}

}  // namespace
}  // namespace qv

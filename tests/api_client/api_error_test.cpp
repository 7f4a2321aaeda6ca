#include "api_client/api_error.hpp"

#include <gtest/gtest.h>

namespace qv {
namespace {

std::string outcome(unsigned status, std::optional<std::string_view> body) {
  auto r = handle_response(status, body);
  if (r) return "value:" + write_json(*r);
  return "error:" + write_json(serialize_api_error(std::move(r).error()));
}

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
  for (const auto& c : cases) EXPECT_EQ(outcome(c.status, c.body), c.expected) << c.status << " " << c.body.value_or("<unread>");
}

TEST(HandleResponse, NotJsonIsDecodeWhateverTheStatus) {
  for (unsigned status : {200u, 401u, 404u, 500u}) {
    auto r = handle_response(status, "<html>oops</html>");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, ApiError::Kind::Decode) << status;
  }
}

TEST(ApiErrorJson, Forms) {
  EXPECT_EQ(write_json(to_invoke_error(ApiError::network("n"))), R"({"Network":"n"})");
  EXPECT_EQ(write_json(to_invoke_error(ApiError::api(""))), R"({"Api":""})");
  EXPECT_EQ(write_json(to_invoke_error(ApiError::decode("d"))), R"({"Decode":"d"})");
  EXPECT_EQ(write_json(to_invoke_error(ApiError::unauthorized())), R"("Unauthorized")");
  EXPECT_EQ(http_error_text("connection refused"), ApiError::network("connection refused"));
}

}  // namespace
}  // namespace qv

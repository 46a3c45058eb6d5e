// The endpoint's real answer limit: a request nobody answers waits the full 90 seconds.
#include <gtest/gtest.h>

#include <chrono>

#include "mcp/mcp.h"
#include "support/mcp_client.h"
#include "support/testing.h"

using namespace quenlow;

// Starts the endpoint on a free port with one subscriber that gives no answer, posts a single
// request and times the reply. The request must end in a 504 between 90 and 100 seconds later, and
// an answer sent after that must be refused.
TEST(McpAnswerLimit, UnansweredRequestGetsGatewayTimeoutAfterNinetySeconds) {
  test::HostFixture fx;
  mcp::register_commands(fx.host());
  const std::uint16_t port = test::free_port();
  ASSERT_TRUE(fx.call("mcp_start", {{"port", port}, {"token", "tok"}}).ok());
  test::McpSubscriber interface(fx, nullptr);

  const auto begun = std::chrono::steady_clock::now();
  auto reply =
      test::raw_exchange(port,
                         test::raw_post({"Authorization: Bearer tok"},
                                        R"({"jsonrpc":"2.0","id":7,"method":"tools/list"})"),
                         120);
  const auto waited = std::chrono::steady_clock::now() - begun;

  EXPECT_EQ(reply.status, 504);
  EXPECT_EQ(reply.body, "renderer did not respond in time");
  EXPECT_GE(waited, std::chrono::seconds(90));
  EXPECT_LT(waited, std::chrono::seconds(100));
  auto heard = interface.payloads();
  // Fatal because heard[0] is indexed next and supplies the requestId.
  ASSERT_EQ(heard.size(), 1u);
  // The id was valid while the request waited, so no_pending shows the timeout dropped it.
  auto late = fx.call("mcp_respond", {{"requestId", heard[0]["requestId"]}, {"response", nullptr}});
  ASSERT_FALSE(late.ok());
  EXPECT_EQ(late.error()["code"], "no_pending");
  fx.call("mcp_stop");
}

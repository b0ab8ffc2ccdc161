/*
 * Checks that a fatal error prints its message, runs an installed hook and ends the process with
 * status 255, and that using an HttpClient from a thread other than its maker's is such an error.
 * Each case runs in a child process, since the call under test does not return.
 */
#include "web/fatal_error.h"
#include "web/http_client.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

namespace {

class FatalError : public testing::Test {
  protected:
    // In this style the child starts the test program afresh instead of continuing from a bare
    // fork, which matters because some cases start threads.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(FatalError, WritesTheMessageAndEndsWithStatus255)
{
    EXPECT_EXIT(RaiseFatalError("boom"), testing::ExitedWithCode(255), "boom");
}

// Writes to stderr because that is the stream EXPECT_EXIT matches; the prefix tells the hook's
// output from the plain message.
void shoutHook(const std::string& message)
{
    std::fprintf(stderr, "hooked: %s\n", message.c_str());
    std::fflush(stderr);
}

TEST_F(FatalError, CallsTheInstalledHookFirst)
{
    // The hook is installed inside the child, so it does not leak into other tests.
    EXPECT_EXIT(
        {
            SetFatalErrorHook(shoutHook);
            RaiseFatalError("boom");
        },
        testing::ExitedWithCode(255), "hooked: boom");
}

// Open and Send on a client made by another thread; neither may reach the network.
TEST_F(FatalError, ClientUsedFromAnotherThreadIsFatal)
{
    EXPECT_EXIT(
        {
            HttpClient client;
            std::thread([&] {
                (void)HttpClient_Open(client, "GET", "http://127.0.0.1:9/");
            }).join();
        },
        testing::ExitedWithCode(255), "WEB客户不能跨线程使用。");
    // Nothing was opened on this client, so the thread check has to come before any complaint
    // about a missing request.
    EXPECT_EXIT(
        {
            HttpClient client;
            std::thread([&] { (void)HttpClient_Send(client, {}, 1, 1, 1); }).join();
        },
        testing::ExitedWithCode(255), "WEB客户不能跨线程使用。");
}

} // namespace

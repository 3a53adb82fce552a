// Which host starts, as the environment asks: run by CTest under several
// environments, each naming the host it must end up with.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/test/host.h"

TEST(HostChoice, FollowsTheEnvironment) {
    const char* expected = std::getenv("VANTOR_TEST_EXPECTED_HOST");
    ASSERT_NE(expected, nullptr);
    EXPECT_EQ(platform::test::HostName(), expected);
}

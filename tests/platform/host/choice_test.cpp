// Which host starts, as the environment asks: run by CTest under several
// environments, each naming the host it must end up with.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/test/host.h"

TEST(HostChoice, FollowsTheEnvironment) {
    const char* expected = std::getenv("VANTOR_TEST_EXPECTED_HOST");
    ASSERT_NE(expected, nullptr);
    const char* notice = std::getenv("VANTOR_TEST_EXPECTED_NOTICE");
    testing::internal::CaptureStderr();
    EXPECT_EQ(platform::test::HostName(), expected);
    std::string said = testing::internal::GetCapturedStderr();
    if (notice) {
        EXPECT_NE(said.find(notice), std::string::npos) << said;
    }
}

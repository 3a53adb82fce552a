#include "program.h"

#include <filesystem>

#include <gtest/gtest.h>

namespace {

// The program speaks the source texts whatever the test's own locale, unless
// the test names a language.
std::map<std::string, std::string> InSourceLanguage(std::map<std::string, std::string> changes) {
    changes.insert({{"LANGUAGE", ""}, {"LC_ALL", "C.UTF-8"}});
    return changes;
}

} // namespace

std::map<std::string, std::string> PrivatePlaces(const std::string& folder) {
    std::filesystem::create_directories(folder);
    return {{"XDG_RUNTIME_DIR", folder}, {"VANTOR_CONFIG_HOME", folder + "/config"}};
}

Program::Program(const std::vector<std::string>& arguments, const std::string& errors,
                 const std::map<std::string, std::string>& environment)
    : m_run({arguments, EnvironmentWith(InSourceLanguage(environment)), errors, "", -1}) {
    EXPECT_TRUE(m_run.Started());
}

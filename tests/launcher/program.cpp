#include "program.h"

#include <filesystem>

#include <gtest/gtest.h>

std::map<std::string, std::string> PrivatePlaces(const std::string& folder) {
    std::filesystem::create_directories(folder);
    return {{"XDG_RUNTIME_DIR", folder}, {"VANTOR_CONFIG_HOME", folder + "/config"}};
}

Program::Program(const std::vector<std::string>& arguments, const std::string& errors,
                 const std::map<std::string, std::string>& environment)
    : m_run({arguments, EnvironmentWith(environment), errors, "", -1}) {
    EXPECT_TRUE(m_run.Started());
}

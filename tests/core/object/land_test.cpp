#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <platform/kernel.h>

#include "Mox_Land.h"
#include "test_text.h"

namespace {

struct Delivery {
    std::string receiver;
    long code;
    void* data;
    Mox_Base* sender;
    bool operator==(const Delivery&) const = default;
};

// Writes down every event it receives into a log shared by all recorders.
class Recorder : public Mox_Base {
public:
    Recorder(Mox_Land* registry, const char* name, std::vector<Delivery>* log)
        : Mox_Base(registry), m_pLog(log) {
        SetIdentity(name, "1.0.0.0-0", MOX_KIND_FRAMEWORK);
    }
    void Event(long code, void* data, Mox_Base* sender) override {
        m_pLog->push_back({GetName(), code, data, sender});
        if (m_onEvent)
            m_onEvent(code);
    }
    std::function<void(long)> m_onEvent;

private:
    std::vector<Delivery>* m_pLog;
};

// Stands in for the connection engine: records the commands it is sent.
class Engine : public Mox_Base {
public:
    explicit Engine(Mox_Land* registry) : Mox_Base(registry) {
        SetIdentity("eEngine", "4.0.0.0-0", MOX_KIND_FRAMEWORK);
    }
    long cmd(long code, void* data) override {
        m_commands.push_back({code, data});
        return 100 + code;
    }
    std::vector<std::pair<long, void*>> m_commands;
};

class Land : public Mox_Land {
public:
    using Mox_Land::SetVantorPathFromFile;
};

class SoundsPeek : public Mox_Base {
public:
    SoundsPeek() : Mox_Base(nullptr) {}
    static Mox_Base*& Sounds() { return eSounds; }
};

long Register(Mox_Land& registry, Mox_Base* object) {
    return registry.cmd(3, object);
}

Mox_Base** Table(Mox_Land& registry) {
    return reinterpret_cast<Mox_Base**>(registry.cmd(12, nullptr));
}

TEST(MoxLand, NewRegistryHoldsOnlyItself) {
    SoundsPeek peek;
    SoundsPeek::Sounds() = &peek;
    Mox_Land registry;
    EXPECT_EQ(SoundsPeek::Sounds(), nullptr);
    EXPECT_STREQ(registry.GetName(), "eLand");
    EXPECT_STREQ(registry.GetVersion(), "4.0.1.3-0");
    EXPECT_EQ(registry.GetKind(), 0);
    EXPECT_EQ(registry.cmd(13, nullptr), 1);
    Mox_Base** table = Table(registry);
    EXPECT_EQ(table[0], &registry);
    for (int i = 1; i < Mox_Land::MaxObjects; ++i)
        EXPECT_EQ(table[i], nullptr);
}

TEST(MoxLand, TableTakesAllButOneObjectAndRefusesTheNext) {
    constexpr int kPlaces = int(Mox_Land::MaxObjects) - 1; // entry 0 is the registry
    Mox_Land registry;
    std::vector<Delivery> log;
    std::vector<std::unique_ptr<Recorder>> objects;
    for (int i = 0; i <= kPlaces; ++i) {
        std::string name = "Object" + std::to_string(i);
        objects.push_back(std::make_unique<Recorder>(&registry, name.c_str(), &log));
    }
    for (int i = 0; i < kPlaces; ++i)
        EXPECT_EQ(Register(registry, objects[i].get()), 1) << i;
    EXPECT_EQ(registry.cmd(13, nullptr), Mox_Land::MaxObjects);

    testing::internal::CaptureStderr();
    EXPECT_EQ(Register(registry, objects[kPlaces].get()), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(registry.cmd(13, nullptr), Mox_Land::MaxObjects);
    const std::string refused = "Object" + std::to_string(kPlaces);
    const std::string last = "Object" + std::to_string(kPlaces - 1);
    EXPECT_EQ(registry.FindObject(refused.c_str()), nullptr);
    EXPECT_EQ(registry.FindObject(last.c_str()), objects[kPlaces - 1].get());
    registry.Event(7, nullptr, nullptr);
    ASSERT_EQ(log.size(), size_t(kPlaces));
    EXPECT_EQ(log.back().receiver, last);
}

TEST(MoxLand, NullRegistrationIsRefused) {
    Mox_Land registry;
    EXPECT_EQ(Register(registry, nullptr), 0);
    EXPECT_EQ(registry.cmd(13, nullptr), 1);
}

TEST(MoxLand, FindObjectMatchesExactNamesInRegistrationOrder) {
    Mox_Land registry;
    std::vector<Delivery> log;
    Recorder first(&registry, "Twin", &log);
    Recorder second(&registry, "Twin", &log);
    Recorder other(&registry, "Other", &log);
    for (Mox_Base* object : {static_cast<Mox_Base*>(&first), static_cast<Mox_Base*>(&second),
                             static_cast<Mox_Base*>(&other)})
        Register(registry, object);

    struct Case {
        const char* name;
        Mox_Base* expected;
    } cases[] = {
        {"Twin", &first},    {"Other", &other}, {"other", nullptr}, {"Othe", nullptr},
        {"Other ", nullptr}, {"", nullptr},     {"eLand", nullptr}, {nullptr, nullptr},
    };
    for (const auto& c : cases) {
        const char* shown = c.name ? c.name : "<null>";
        EXPECT_EQ(registry.FindObject(c.name), c.expected) << shown;
        EXPECT_EQ(registry.cmd(6, const_cast<char*>(c.name)), reinterpret_cast<long>(c.expected))
            << shown;
    }
}

TEST(MoxLand, BroadcastReachesEveryObjectInOrderWithTheSenderIncluded) {
    Mox_Land registry;
    std::vector<Delivery> log;
    Recorder a(&registry, "A", &log), b(&registry, "B", &log), c(&registry, "C", &log);
    Register(registry, &a);
    Register(registry, &b);
    Register(registry, &c);

    char text[] = "VOICE";
    registry.Event(12, text, &b);
    std::vector<Delivery> expected = {
        {"A", 12, text, &b}, {"B", 12, text, &b}, {"C", 12, text, &b}};
    EXPECT_EQ(log, expected);
}

TEST(MoxLand, ObjectRegisteredDuringABroadcastReceivesTheSameEvent) {
    Mox_Land registry;
    std::vector<Delivery> log;
    Recorder a(&registry, "A", &log), late(&registry, "Late", &log);
    Register(registry, &a);
    a.m_onEvent = [&](long code) {
        if (code == 10)
            Register(registry, &late);
    };

    registry.Event(10, nullptr, nullptr);
    std::vector<Delivery> expected = {{"A", 10, nullptr, nullptr}, {"Late", 10, nullptr, nullptr}};
    EXPECT_EQ(log, expected);
}

TEST(MoxLand, NestedEventIsDeliveredCompletelyBeforeTheOuterOneGoesOn) {
    Mox_Land registry;
    std::vector<Delivery> log;
    Recorder a(&registry, "A", &log), b(&registry, "B", &log), c(&registry, "C", &log);
    Register(registry, &a);
    Register(registry, &b);
    Register(registry, &c);
    b.m_onEvent = [&](long code) {
        if (code == 15)
            registry.Event(17, nullptr, &b);
    };

    registry.Event(15, nullptr, nullptr);
    std::vector<Delivery> expected = {{"A", 15, nullptr, nullptr}, {"B", 15, nullptr, nullptr},
                                      {"A", 17, nullptr, &b},      {"B", 17, nullptr, &b},
                                      {"C", 17, nullptr, &b},      {"C", 15, nullptr, nullptr}};
    EXPECT_EQ(log, expected);
}

TEST(MoxLand, ConnectionCommandsGoToTheEngine) {
    char argument[] = "arg";
    struct Case {
        long code;
        long withoutEngine;
    } cases[] = {{1, 0}, {2, 1}, {19, 0}, {20, 0}, {MOX_CMD_DIAL, -1}};
    for (const auto& c : cases) {
        Mox_Land registry;
        EXPECT_EQ(registry.cmd(c.code, argument), c.withoutEngine) << "code " << c.code;

        Engine engine(&registry);
        Register(registry, &engine);
        EXPECT_EQ(registry.cmd(c.code, argument), 100 + c.code) << "code " << c.code;
        ASSERT_EQ(engine.m_commands.size(), 1u);
        EXPECT_EQ(engine.m_commands[0], std::make_pair(c.code, static_cast<void*>(argument)));
    }
}

TEST(MoxLand, OtherCommandsDoNothing) {
    Mox_Land registry;
    Engine engine(&registry);
    Register(registry, &engine);
    EXPECT_EQ(registry.cmd(0, nullptr), 0);
    for (long code : {4L, 5L, 7L, 11L, 14L, 18L, 21L, 99L}) {
        EXPECT_EQ(registry.cmd(code, nullptr), 1) << "code " << code;
    }
    EXPECT_TRUE(engine.m_commands.empty());
    EXPECT_EQ(registry.cmd(13, nullptr), 2);
}

TEST(MoxLand, InitCodes) {
    Mox_Land registry;
    EXPECT_EQ(registry.Init(0, nullptr), 0);
    EXPECT_EQ(registry.Init(1, nullptr), 0);
    EXPECT_EQ(registry.Init(2, nullptr), 1);
    EXPECT_EQ(registry.Init(7, nullptr), 1);
}

TEST(MoxLand, Init1SetsTheFolderOfTheRunningProgram) {
    std::string folder = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    std::string expected;
    for (char c : folder)
        expected += c == '/' ? '\\' : c;

    Mox_Base::VantorPath[0] = 0;
    Mox_Land registry;
    registry.Init(1, nullptr);
    EXPECT_EQ(Printable(Mox_Base::VantorPath), expected);
}

TEST(MoxLand, InstallationFolderDropsTheFileName) {
    struct Case {
        const char16_t* file;
        const char* folder;
    } cases[] = {
        {u"\\Vantor.exe", "\\"},
        {u"\\Program Files\\Vantor\\Vantor.exe", "\\Program Files\\Vantor"},
        {u"\\a\\b\\", "\\a\\b"},
        {u"Vantor.exe", "\\"},
        {u"", "\\"},
    };
    Land registry;
    for (const auto& c : cases) {
        registry.SetVantorPathFromFile(c.file);
        EXPECT_EQ(Printable(Mox_Base::VantorPath), c.folder) << Printable(c.file);
    }
}

} // namespace

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <platform/kernel.h>

#include "Mox_Land.h"
#include "Mox_Loader.h"
#include "Mox_Toolkit.h"

namespace {

// The full handheld path of a test plug-in.
std::string Plugin(const std::string& name) {
    std::string path = std::string(CORE_TEST_PLUGIN_DIR) + "/" + name + ".so";
    for (char& c : path)
        c = c == '/' ? '\\' : c;
    return path;
}

class MoxLoader : public testing::Test {
protected:
    Mox_Land m_registry;
    Mox_Loader m_loader{&m_registry};

    long Count() { return m_registry.cmd(13, nullptr); }
};

TEST_F(MoxLoader, Identity) {
    EXPECT_STREQ(m_loader.GetName(), "eModule");
    EXPECT_STREQ(m_loader.GetVersion(), "4.0.0.1-0");
    EXPECT_EQ(m_loader.GetKind(), 0);
    EXPECT_EQ(Count(), 1);
}

TEST_F(MoxLoader, Mode8CreatesTheObjectWithTheRegistryAsParentWithoutRegistering) {
    Mox_Base* object = m_loader.LoadModule(Plugin("core_plugin_create").c_str(), nullptr, 8);
    ASSERT_NE(object, nullptr);
    EXPECT_STREQ(object->GetName(), "TestModule");
    EXPECT_STREQ(object->GetVersion(), "1.0.0.7-0");
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(m_registry.FindObject("TestModule"), nullptr);

    // Its parent is the loader's parent: registering reaches the registry.
    object->cmd(3, nullptr);
    EXPECT_EQ(m_registry.FindObject("TestModule"), object);
}

TEST_F(MoxLoader, Mode10CreatesAndRegisters) {
    testing::internal::CaptureStderr();
    Mox_Base* object = m_loader.LoadModule(Plugin("core_plugin_create").c_str(), "unused", 10);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(m_registry.FindObject("TestModule"), object);
}

TEST_F(MoxLoader, Mode10ReturnsTheObjectWhenTheRegistryIsFull) {
    std::vector<Mox_Base> fillers(Mox_Land::MaxObjects - 1, Mox_Base(nullptr));
    for (auto& filler : fillers)
        m_registry.cmd(3, &filler);
    ASSERT_EQ(Count(), Mox_Land::MaxObjects);

    testing::internal::CaptureStderr();
    Mox_Base* object = m_loader.LoadModule(Plugin("core_plugin_create").c_str(), nullptr, 10);
    std::string said = testing::internal::GetCapturedStderr();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(Count(), Mox_Land::MaxObjects);
    EXPECT_EQ(m_registry.FindObject("TestModule"), nullptr);
    EXPECT_NE(said.find("places are full: \"TestModule\" is not registered"), std::string::npos)
        << said;
}

TEST_F(MoxLoader, LibrariesThatGiveNoObjectYieldNull) {
    for (const char* name : {"core_plugin_nocreate", "core_plugin_null", "core_plugin_missing"}) {
        for (long mode : {8L, 10L}) {
            EXPECT_EQ(m_loader.LoadModule(Plugin(name).c_str(), nullptr, mode), nullptr)
                << name << " mode " << mode;
            EXPECT_EQ(Count(), 1) << name << " mode " << mode;
        }
    }
}

TEST_F(MoxLoader, NullPathYieldsNullInEveryMode) {
    for (long mode : {-1L, 0L, 8L, 9L, 10L})
        EXPECT_EQ(m_loader.LoadModule(nullptr, nullptr, mode), nullptr) << "mode " << mode;
    EXPECT_EQ(Count(), 1);
}

TEST_F(MoxLoader, OtherModesDoNotLoadTheLibrary) {
    std::string path = Plugin("core_plugin_idle");
    for (long mode : {-1L, 0L, 1L, 7L, 9L, 11L, 3L}) {
        EXPECT_EQ(m_loader.LoadModule(path.c_str(), nullptr, mode), nullptr) << "mode " << mode;
    }
    EXPECT_EQ(GetModuleHandleW(u"core_plugin_idle"), nullptr);
    EXPECT_EQ(Count(), 1);
}

TEST_F(MoxLoader, PathsUpTo1024CharactersLoadAndLongerOnesAreRefused) {
    // Leading backslashes are empty folder names: the padded path names the same file.
    std::string path = Plugin("core_plugin_create");
    std::string longest = std::string(1024 - path.size(), '\\') + path;
    ASSERT_EQ(longest.size(), 1024u);
    EXPECT_NE(m_loader.LoadModule(longest.c_str(), nullptr, 8), nullptr);
    // Cut at 1024 characters this would name the plug-in above.
    std::string tooLong = longest + ".missing";
    EXPECT_EQ(m_loader.LoadModule(tooLong.c_str(), nullptr, 8), nullptr);
}

TEST_F(MoxLoader, TheOneLineEntryKeepsTheObjectTheHandleAndTheWindowProcedure) {
    std::string path = Plugin("core_plugin_entry");
    std::u16string widePath(path.begin(), path.end());
    HMODULE library = LoadLibraryW(widePath.c_str());
    ASSERT_NE(library, nullptr);
    auto* instance = reinterpret_cast<Mox_Base**>(GetProcAddressW(library, u"EntryInstance"));
    auto* handle = reinterpret_cast<HINSTANCE*>(GetProcAddressW(library, u"EntryHandle"));
    auto procedure = reinterpret_cast<WNDPROC (*)()>(
        reinterpret_cast<void*>(GetProcAddressW(library, u"EntryProcedure")));
    ASSERT_TRUE(instance && handle && procedure);
    EXPECT_EQ(*handle, library);

    // Before Create the procedure answers for the default one.
    constexpr UINT kProbe = WM_USER + 7;
    EXPECT_EQ(procedure()(nullptr, kProbe, 2, 3), 0);

    Mox_Base* object = m_loader.LoadModule(path.c_str(), nullptr, 10);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(*instance, object);
    EXPECT_EQ(m_registry.FindObject("EntryComponent"), object);
    auto* component = static_cast<Mox_Toolkit*>(object);
    auto stored = reinterpret_cast<WNDPROC>(component->Setup(MOX_TK_SETUP_WNDPROC, nullptr));
    EXPECT_EQ(stored, procedure());
    EXPECT_EQ(stored(nullptr, kProbe, 2, 3), 5);
}

} // namespace

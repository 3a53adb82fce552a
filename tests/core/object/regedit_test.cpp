#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <platform/kernel.h>
#include <platform/test/kernel.h>

#include "Mox_Land.h"
#include "Mox_Regedit.h"

namespace {

namespace fs = std::filesystem;

constexpr const WCHAR* ProductKey = u"SOFTWARE\\Ombrel\\Vantor";

struct Stored {
    LONG status;
    DWORD type;
    DWORD size;
    DWORD value;
};

Stored ReadStored() {
    Stored stored{-1, REG_NONE, 0, 0};
    HKEY key = nullptr;
    stored.status = RegOpenKeyExW(HKEY_CURRENT_USER, ProductKey, 0, 0, &key);
    if (stored.status != ERROR_SUCCESS)
        return stored;
    stored.size = sizeof stored.value;
    stored.status = RegQueryValueExW(key, u"WhenConnect", nullptr, &stored.type,
                                     reinterpret_cast<BYTE*>(&stored.value), &stored.size);
    RegCloseKey(key);
    return stored;
}

HKEY CreateProductKey() {
    HKEY key = nullptr;
    DWORD disposition = 0;
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, ProductKey, 0, nullptr, 0, 0, nullptr, &key,
                              &disposition),
              ERROR_SUCCESS);
    return key;
}

void Store(DWORD type, const void* data, DWORD size) {
    HKEY key = CreateProductKey();
    ASSERT_EQ(RegSetValueExW(key, u"WhenConnect", 0, type, static_cast<const BYTE*>(data), size),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

std::string FileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Each test starts on a clean device: no registry file, nothing in memory.
class MoxRegedit : public testing::Test {
protected:
    void SetUp() override {
        fs::remove(platform::test::RegistryFilePath());
        platform::test::ReloadRegistry();
        std::memset(&Mox_Base::VantorCfg, 0, sizeof Mox_Base::VantorCfg);
    }

    // A start of the system: a new process reads the registry file again.
    long Start() {
        platform::test::ReloadRegistry();
        return m_store.cmd(1, &m_registry);
    }

    void ExpectDefaultsLoaded() {
        const auto& config = Mox_Base::VantorCfg;
        EXPECT_EQ(config.dwSize, 688u);
        EXPECT_STREQ(config.szTitle, "Vantor Vize2");
        EXPECT_EQ(config.dwWhenConnect, 1u);
        Stored stored = ReadStored();
        EXPECT_EQ(stored.status, ERROR_SUCCESS);
        EXPECT_EQ(stored.type, static_cast<DWORD>(REG_DWORD));
        EXPECT_EQ(stored.size, 4u);
        EXPECT_EQ(stored.value, 1u);
    }

    Mox_Land m_registry;
    Mox_Regedit m_store{&m_registry};
};

TEST_F(MoxRegedit, InheritsTheDriverIdentity) {
    EXPECT_STREQ(m_store.GetName(), "Driver");
    EXPECT_STREQ(m_store.GetVersion(), "4.0.1.2-0");
    EXPECT_EQ(m_store.GetKind(), 4);
}

TEST_F(MoxRegedit, FirstStartWritesTheDefaults) {
    ASSERT_NE(ReadStored().status, ERROR_SUCCESS);
    EXPECT_EQ(Start(), 1);
    ExpectDefaultsLoaded();

    // The value reached the file, not only the registry in memory.
    platform::test::ReloadRegistry();
    EXPECT_EQ(ReadStored().value, 1u);
}

TEST_F(MoxRegedit, SecondStartReadsTheValueAndWritesNothing) {
    Start();
    std::string path = platform::test::RegistryFilePath();
    std::string before = FileText(path);
    fs::file_time_type written = fs::last_write_time(path);
    std::memset(&Mox_Base::VantorCfg, 0, sizeof Mox_Base::VantorCfg);

    EXPECT_EQ(Start(), 1);
    EXPECT_EQ(Mox_Base::VantorCfg.dwSize, 688u);
    EXPECT_EQ(Mox_Base::VantorCfg.dwWhenConnect, 1u);
    EXPECT_STREQ(Mox_Base::VantorCfg.szTitle, "Vantor Vize2");
    EXPECT_EQ(FileText(path), before);
    EXPECT_EQ(fs::last_write_time(path), written);
}

TEST_F(MoxRegedit, StoredValueIsKept) {
    for (DWORD value : {0u, 2u, 0xFFFFFFFFu}) {
        Store(REG_DWORD, &value, sizeof value);
        EXPECT_EQ(Start(), 1);
        EXPECT_EQ(Mox_Base::VantorCfg.dwWhenConnect, value);
        EXPECT_STREQ(Mox_Base::VantorCfg.szTitle, "Vantor Vize2");
        EXPECT_EQ(ReadStored().value, value);
    }
}

TEST_F(MoxRegedit, KeyWithoutTheValueMakesTheDefaultsAgain) {
    RegCloseKey(CreateProductKey());
    EXPECT_EQ(Start(), 1);
    ExpectDefaultsLoaded();
}

TEST_F(MoxRegedit, ValueOfAnotherShapeIsReplacedByTheDefaults) {
    const WCHAR text[] = u"0";
    const BYTE wide[8] = {};
    struct Case {
        DWORD type;
        const void* data;
        DWORD size;
    } cases[] = {
        {REG_SZ, text, sizeof text},
        {REG_BINARY, wide, sizeof wide},
        {REG_BINARY, wide, 2},
        {REG_BINARY, wide, 4},
    };
    for (const auto& c : cases) {
        SetUp();
        Store(c.type, c.data, c.size);
        EXPECT_EQ(Start(), 1);
        ExpectDefaultsLoaded();
    }
}

TEST_F(MoxRegedit, UnwritableRegistryKeepsTheDefaultsInMemory) {
    platform::test::ReloadRegistry();
    platform::test::FailNextRegistryWrite();
    EXPECT_EQ(m_store.cmd(1, &m_registry), 1);
    EXPECT_EQ(Mox_Base::VantorCfg.dwSize, 688u);
    EXPECT_EQ(Mox_Base::VantorCfg.dwWhenConnect, 1u);
    EXPECT_STREQ(Mox_Base::VantorCfg.szTitle, "Vantor Vize2");
    EXPECT_NE(ReadStored().status, ERROR_SUCCESS);
}

// The value that cannot be written (a full disk, a read-only folder) is a
// failed save, though every key could be opened.
TEST_F(MoxRegedit, AValueThatCannotBeWrittenIsAFailedSave) {
    struct Saver : Mox_Regedit {
        using Mox_Regedit::ConfigSave;
        using Mox_Regedit::Mox_Regedit;
    } saver{&m_registry};
    DWORD zero = 0;
    Store(REG_DWORD, &zero, sizeof zero);
    Mox_Base::VantorCfg.dwWhenConnect = 1;
    platform::test::FailNextRegistryWrite();
    testing::internal::CaptureStderr();
    EXPECT_EQ(saver.ConfigSave(0), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot save the settings"),
              std::string::npos);
    EXPECT_EQ(ReadStored().value, 0u);
    EXPECT_EQ(saver.ConfigSave(0), 1);
    EXPECT_EQ(ReadStored().value, 1u);
}

TEST_F(MoxRegedit, ReservedPartsOfTheRecordAreNeverWritten) {
    std::memset(Mox_Base::VantorCfg.abReserved1, 0xA5, sizeof Mox_Base::VantorCfg.abReserved1);
    std::memset(Mox_Base::VantorCfg.abReserved2, 0x5A, sizeof Mox_Base::VantorCfg.abReserved2);
    Start();
    Start();
    for (BYTE b : Mox_Base::VantorCfg.abReserved1)
        ASSERT_EQ(b, 0xA5);
    for (BYTE b : Mox_Base::VantorCfg.abReserved2)
        ASSERT_EQ(b, 0x5A);
}

TEST_F(MoxRegedit, OtherCommandsLeaveTheRecordAlone) {
    EXPECT_EQ(m_store.cmd(2, nullptr), 0);
    EXPECT_EQ(m_store.cmd(0, nullptr), 1);
    EXPECT_EQ(m_store.cmd(5, nullptr), 1);
    EXPECT_EQ(Mox_Base::VantorCfg.dwSize, 0u);
    EXPECT_NE(ReadStored().status, ERROR_SUCCESS);
}

TEST_F(MoxRegedit, ConfigMakeSetsAndSavesTheDefaults) {
    DWORD zero = 0;
    Store(REG_DWORD, &zero, sizeof zero);
    EXPECT_EQ(m_store.ConfigMake(), 1);
    ExpectDefaultsLoaded();
}

TEST(MoxsVantorConfiguration, RecordLayout) {
    EXPECT_EQ(sizeof(MoxS_Vantor_Configuration), 688u);
    EXPECT_EQ(offsetof(MoxS_Vantor_Configuration, szTitle), 212u);
    EXPECT_EQ(offsetof(MoxS_Vantor_Configuration, dwWhenConnect), 672u);
}

} // namespace

#include "Mox_Regedit.h"

#include <cstring>

#include <platform/kernel.h>

namespace {

constexpr DWORD RecordSize = sizeof(MoxS_Vantor_Configuration);
constexpr const char* Title = "Vantor Vize2";
constexpr const WCHAR* ProductKey = u"SOFTWARE\\Ombrel\\Vantor";
constexpr const WCHAR* WhenConnect = u"WhenConnect";
constexpr DWORD WhenConnectDefault = 1;

HKEY CreateSubKey(HKEY parent, const WCHAR* name) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExW(parent, name, 0, nullptr, 0, 0, nullptr, &key, &disposition) !=
        ERROR_SUCCESS)
        return nullptr;
    return key;
}

} // namespace

Mox_Regedit::Mox_Regedit(Mox_Base* parent) : Mox_Driver(parent) {
}

long Mox_Regedit::cmd(long code, void* data) {
    switch (code) {
    case 1:
        return ConfigLoad(0);
    case 2:
        return 0;
    default:
        return Mox_Driver::cmd(code, data);
    }
}

long Mox_Regedit::ConfigLoad(long) {
    DWORD value = 0;
    if (!ReadWhenConnect(value))
        return ConfigMake();
    VantorCfg.dwSize = RecordSize;
    VantorCfg.dwWhenConnect = value;
    SetTitle();
    return 1;
}

long Mox_Regedit::ConfigMake() {
    VantorCfg.dwSize = RecordSize;
    VantorCfg.dwWhenConnect = WhenConnectDefault;
    SetTitle();
    ConfigSave(0);
    return 1;
}

long Mox_Regedit::ConfigSave(long) {
    HKEY software = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE", 0, 0, &software) != ERROR_SUCCESS)
        return 0;
    HKEY company = CreateSubKey(software, u"Ombrel");
    HKEY product = company ? CreateSubKey(company, u"Vantor") : nullptr;
    bool saved = false;
    if (product) {
        saved = RegSetValueExW(product, WhenConnect, 0, REG_DWORD,
                               reinterpret_cast<const BYTE*>(&VantorCfg.dwWhenConnect),
                               sizeof(DWORD)) == ERROR_SUCCESS;
        RegCloseKey(product);
    }
    if (company)
        RegCloseKey(company);
    RegCloseKey(software);
    return saved ? 1 : 0;
}

// Only a 4-byte REG_DWORD counts as the stored value; anything else is
// treated as missing, so the defaults are made and written over it.
bool Mox_Regedit::ReadWhenConnect(DWORD& value) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, ProductKey, 0, 0, &key) != ERROR_SUCCESS)
        return false;
    DWORD type = REG_NONE;
    DWORD size = sizeof value;
    LONG status =
        RegQueryValueExW(key, WhenConnect, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS && type == REG_DWORD && size == sizeof value;
}

void Mox_Regedit::SetTitle() {
    std::memset(VantorCfg.szTitle, 0, sizeof VantorCfg.szTitle);
    std::strcpy(VantorCfg.szTitle, Title);
}

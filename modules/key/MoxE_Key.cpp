#include "MoxE_Key.h"

#include "Mox_Module.h"
#include "Mox_Toolkit.h"

namespace {

constexpr long kFeatureKind = 8;

MoxE_Key* g_pKey = nullptr;

} // namespace

MoxE_Key::MoxE_Key(Mox_Base* parent) : Mox_Device(parent), m_hWindow(nullptr) {
    SetIdentity("eKey", "4.0.0.1-0", MOX_KIND_DEVICE);
}

long MoxE_Key::Setup(long code, void* data) {
    if (code == MOX_KEY_SETUP_WINDOW)
        m_hWindow = static_cast<HWND>(data);
    return 0;
}

long MoxE_Key::cmd(long code, void* data) {
    if (code == MOX_KEY_POST) {
        PostKey(reinterpret_cast<long>(data));
        return 0;
    }
    Mox_Device::cmd(code, data);
    return 0;
}

long MoxE_Key::Open() {
    return RegisterHotKey(m_hWindow, kHotKeyId, 0, VK_UP) ? 1 : 0;
}

// The hot key stays registered for the life of the process.
long MoxE_Key::Close() {
    return 0;
}

void MoxE_Key::PostKey(long key) {
    if (!m_pParent)
        return;
    long count = m_pParent->cmd(MOX_CMD_OBJECT_COUNT, nullptr);
    auto** objects = reinterpret_cast<Mox_Base**>(m_pParent->cmd(MOX_CMD_OBJECT_TABLE, nullptr));
    if (!objects)
        return;
    for (long i = 0; i < count; ++i) {
        Mox_Base* object = objects[i];
        if (object &&
            reinterpret_cast<long>(object->Features(kFeatureKind, nullptr)) == MOX_KIND_APPLICATION)
            object->cmd(MOX_TK_KEY, reinterpret_cast<void*>(key));
    }
}

MOX_PLUGIN(MoxE_Key, g_pKey)

#include "Mox_Land.h"

#include <cstdio>
#include <cstring>

#include <platform/kernel.h>

Mox_Land::Mox_Land() : Mox_Base(nullptr), m_lCount(1), m_pObjects{} {
    SetIdentity("eLand", "4.0.1.3-0", MOX_KIND_FRAMEWORK);
    m_pObjects[0] = this;
    eSounds = nullptr;
}

// The count is read again on every pass, so an object registered by a
// handler during the delivery receives the same event.
void Mox_Land::Event(long code, void* data, Mox_Base* sender) {
    for (long i = 1; i < m_lCount; ++i) {
        if (m_pObjects[i])
            m_pObjects[i]->Event(code, data, sender);
    }
}

long Mox_Land::Init(long code, void* data) {
    switch (code) {
    case MOX_CMD_NOTHING:
        return 0;
    case 1: {
        WCHAR file[1025] = {};
        GetModuleFileNameW(nullptr, file, 1024);
        SetVantorPathFromFile(file);
        return 0;
    }
    default:
        return Mox_Base::Init(code, data);
    }
}

void Mox_Land::SetVantorPathFromFile(const WCHAR* file) {
    const WCHAR* slash = file ? wcsrchr(file, u'\\') : nullptr;
    size_t length = slash ? size_t(slash - file) : 0;
    if (length == 0 || length >= sizeof VantorPath / sizeof VantorPath[0]) {
        wcscpy(VantorPath, u"\\");
        return;
    }
    wcsncpy(VantorPath, file, length);
    VantorPath[length] = 0;
}

long Mox_Land::cmd(long code, void* data) {
    switch (code) {
    case MOX_CMD_NOTHING:
        return 0;
    case MOX_CMD_START:
        return ForwardToEngine(code, data, 0);
    case MOX_CMD_STOP:
        return ForwardToEngine(code, data, 1);
    case MOX_CMD_REGISTER:
        return Register(static_cast<Mox_Base*>(data));
    case MOX_CMD_FIND_OBJECT:
        return reinterpret_cast<long>(FindObject(static_cast<const char*>(data)));
    case MOX_CMD_OBJECT_TABLE:
        return reinterpret_cast<long>(m_pObjects);
    case MOX_CMD_OBJECT_COUNT:
        return m_lCount;
    case MOX_CMD_HANGUP:
    case MOX_CMD_ANSWER:
        return ForwardToEngine(code, data, 0);
    case MOX_CMD_SEND_SMS:
    case MOX_CMD_DELETE_SMS:
        return ForwardToEngine(code, data, -1);
    default:
        return Mox_Base::cmd(code, data);
    }
}

Mox_Base* Mox_Land::FindObject(const char* name) {
    if (!name)
        return nullptr;
    for (long i = 1; i < m_lCount; ++i) {
        if (!m_pObjects[i])
            continue;
        const char* candidate = static_cast<const char*>(m_pObjects[i]->Features(1, nullptr));
        if (candidate && std::strcmp(candidate, name) == 0)
            return m_pObjects[i];
    }
    return nullptr;
}

long Mox_Land::Register(Mox_Base* object) {
    if (!object)
        return 0;
    if (m_lCount >= MaxObjects) {
        // The object still works, but nothing can find it or reach it with
        // an event: whoever listed it must hear why it stays deaf.
        const char* name = static_cast<const char*>(object->Features(1, nullptr));
        std::fprintf(stderr,
                     "vantor: the registry's %ld places are full: \"%s\" is not registered, "
                     "receives no events and cannot be found by name\n",
                     MaxObjects, name ? name : "");
        return 0;
    }
    m_pObjects[m_lCount++] = object;
    return 1;
}

// The engine is looked up by name on every command, so a registry without
// one answers `withoutEngine`.
long Mox_Land::ForwardToEngine(long code, void* data, long withoutEngine) {
    Mox_Base* engine = FindObject("eEngine");
    return engine ? engine->cmd(code, data) : withoutEngine;
}

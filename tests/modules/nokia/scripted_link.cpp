#include "scripted_link.h"

#include <cstring>

#include <platform/kernel.h>

std::string AnswerOk(const std::string&) {
    return "\r\nOK\r\n";
}

ScriptedLink::ScriptedLink() : Mox_Driver(nullptr), m_answer(AnswerOk) {
}

long ScriptedLink::cmd(long code, void* data) {
    switch (code) {
    case 18:
        ++discoveries;
        if (!inRange)
            return 0;
        std::strcpy(static_cast<char*>(data), Name);
        return 1;
    case 1:
        ++prepares;
        return 1;
    case 2:
        ++stops;
        return 1;
    default:
        return Mox_Driver::cmd(code, data);
    }
}

long ScriptedLink::Open() {
    return openResult;
}

long ScriptedLink::Close() {
    ++closes;
    return closeResult;
}

long ScriptedLink::Write(const char* data, long length) {
    std::string command(data, size_t(length));
    Answer answer;
    {
        std::lock_guard guard(m_lock);
        if (m_failFrom > 0 && long(m_sent.size()) + 1 >= m_failFrom)
            return 0;
        m_sent.push_back({command, GetTickCount()});
        answer = m_answer;
    }
    std::string reply = answer ? answer(command) : std::string();
    if (Mox_Driver* phone = m_pPeer.load(); phone && !reply.empty())
        phone->Write(reply.data(), long(reply.size()));
    return length;
}

void ScriptedLink::SetAnswer(Answer answer) {
    std::lock_guard guard(m_lock);
    m_answer = std::move(answer);
}

void ScriptedLink::FailWritesFrom(long count) {
    m_failFrom = count;
}

std::vector<ScriptedLink::Sent> ScriptedLink::SentCommands() const {
    std::lock_guard guard(m_lock);
    return m_sent;
}

std::vector<std::string> ScriptedLink::SentTexts() const {
    std::vector<std::string> texts;
    for (const Sent& sent : SentCommands())
        texts.push_back(sent.text);
    return texts;
}

void ScriptedLink::ClearSent() {
    std::lock_guard guard(m_lock);
    m_sent.clear();
}

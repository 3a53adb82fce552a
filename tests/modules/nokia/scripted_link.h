// A transport for driver tests: it logs every command the driver writes and
// answers it at once from a table, as a phone on the other end would.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Mox_Driver.h"

class ScriptedLink : public Mox_Driver {
public:
    struct Sent {
        std::string text;
        DWORD tick;
    };
    // The bytes the phone sends back for a command; empty for silence.
    using Answer = std::function<std::string(const std::string& command)>;

    ScriptedLink();

    // 18: discovery (the name below when in range), 1: prepare, 2: stop.
    long cmd(long code, void* data) override;
    long Open() override;
    long Close() override;
    long Write(const char* data, long length) override;

    void SetAnswer(Answer answer);
    // Writes fail (answer 0) from the `count`-th on (1 = the first).
    void FailWritesFrom(long count);
    std::atomic<long> openResult{1};
    std::atomic<long> closeResult{1};
    std::atomic<long> closes{0};
    std::atomic<bool> inRange{true};
    std::atomic<long> discoveries{0};
    std::atomic<long> prepares{0};
    std::atomic<long> stops{0};
    static constexpr const char* Name = "Nokia 6310i";

    std::vector<Sent> SentCommands() const;
    std::vector<std::string> SentTexts() const;
    void ClearSent();

private:
    mutable std::mutex m_lock;
    std::vector<Sent> m_sent;
    Answer m_answer;
    std::atomic<long> m_failFrom{0};
};

// Answers "OK" to everything.
std::string AnswerOk(const std::string& command);

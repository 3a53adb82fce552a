// vantor-simphone: the simulated phone as a program of its own, on a TCP
// port or a pseudo-terminal, steered by control lines on standard input.
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "simphone/ControlLine.h"
#include "simphone/Phone.h"
#include "simphone/PtyServer.h"
#include "simphone/TcpServer.h"

namespace {

const char* const kUsage =
    "usage: vantor-simphone --listen [HOST:]PORT [--one-client] [--time-scale X]\n"
    "       vantor-simphone --pty [--link PATH] [--time-scale X]\n"
    "  --listen  serve the phone on a TCP port (HOST defaults to 127.0.0.1; port 0 picks one)\n"
    "  --one-client  turn away a connection that comes while one is served\n"
    "                (otherwise it waits until the first one ends)\n"
    "  --pty     serve the phone on a pseudo-terminal; after a drop it comes back on a new one\n"
    "  --link PATH  keep a symbolic link at PATH to the terminal served now: a path that\n"
    "               stays across drops (never replaces a file that is not a symbolic link)\n"
    "  --time-scale X  run the phone's clock X times faster\n"
    "It prints the port or the path to open, then reads control lines (try: help).\n";

// Exactly one of `listen` and `pty` is in use once ParseOptions succeeds. An empty `link` means
// none.
struct Options {
    std::optional<std::string> listen;
    bool pty = false;
    bool oneClient = false;
    std::string link;
    double timeScale = 1.0;
};

// The link to remove when the program ends, and the lock that keeps its
// removal from meeting its replacement.
const char* g_link = nullptr;
std::mutex g_linkLock;

// Keeps whole lines together, since the control loop and the thread that reopens the terminal both
// print. The flush in Print lets a program reading through a pipe see each line at once.
std::mutex g_print;

void Print(const std::string& text) {
    std::lock_guard guard(g_print);
    std::cout << text << std::endl;
}

// An empty problem, as after --help, prints the usage alone; the exit code is 2 either way.
int Usage(const std::string& problem) {
    if (!problem.empty())
        std::cerr << "vantor-simphone: " << problem << "\n";
    std::cerr << kUsage;
    return 2;
}

std::optional<Options> ParseOptions(int argc, char** argv, std::string& problem) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--pty") {
            options.pty = true;
        } else if (arg == "--one-client") {
            options.oneClient = true;
        } else if ((arg == "--listen" || arg == "--time-scale" || arg == "--link") &&
                   i + 1 < argc) {
            std::string value = argv[++i];
            if (arg == "--listen") {
                options.listen = value;
                continue;
            }
            if (arg == "--link") {
                options.link = value;
                if (value.empty()) {
                    problem = "--link needs a path";
                    return std::nullopt;
                }
                continue;
            }
            char* end = nullptr;
            options.timeScale = std::strtod(value.c_str(), &end);
            // Refuses text without a number, anything left after it, and values outside 0 to
            // 10000. Written as !(x > 0), the test also catches NaN, which x <= 0 would let
            // through.
            if (end == value.c_str() || *end || !(options.timeScale > 0) ||
                options.timeScale > 10000) {
                problem = "bad time scale: " + value;
                return std::nullopt;
            }
        } else {
            problem = arg == "--help" ? "" : "unknown or incomplete option: " + arg;
            return std::nullopt;
        }
    }
    // Equal when both are given or neither is.
    if (options.pty == options.listen.has_value()) {
        problem = "give either --listen or --pty";
        return std::nullopt;
    }
    if ((!options.link.empty() && !options.pty) || (options.oneClient && options.pty)) {
        problem = "--link goes with --pty, --one-client with --listen";
        return std::nullopt;
    }
    return options;
}

bool SplitHostPort(const std::string& text, std::string& host, uint16_t& port) {
    size_t colon = text.rfind(':');
    host = colon == std::string::npos ? "127.0.0.1" : text.substr(0, colon);
    std::string digits = colon == std::string::npos ? text : text.substr(colon + 1);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    // Five digits at most, and nothing else, keep stoul from throwing.
    if (host.empty() || digits.empty() || digits.size() > 5 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    unsigned long value = std::stoul(digits);
    // Assigned before the range is checked: 70000 does not fit and returns false, so `port` means
    // something only when the result is true.
    port = uint16_t(value);
    return value <= 65535;
}

// A dropped pseudo-terminal comes back as a new one, as a phone plugged in
// again; without a link its path is new, and said.
[[noreturn]] void KeepPtyOpen(simphone::Phone& phone, simphone::PtyServer& pty) {
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (phone.Linked())
            continue;
        std::string error;
        // Held while Open replaces the link, so that Exit cannot remove it halfway through. A
        // failed Open is tried again on the next round.
        std::lock_guard guard(g_linkLock);
        if (!pty.Open(&error))
            std::cerr << "vantor-simphone: " << error << std::endl;
        else if (!g_link)
            Print(pty.Path());
    }
}

// Ends through _exit, which runs no destructors: detached threads may still be using the phone and
// the terminal. That is why the link is removed and the output flushed by hand. If a signal and
// "quit" come together, the second caller waits at the lock until the process is gone.
[[noreturn]] void Exit(int code) {
    if (g_link) {
        g_linkLock.lock(); // held until the end: no new terminal replaces the link
        unlink(g_link);
    }
    std::cout.flush();
    _exit(code);
}

// One set for both the mask and sigwait, so that the signals blocked are just those waited for.
const sigset_t& EndingSignals() {
    static sigset_t set = [] {
        sigset_t s;
        sigemptyset(&s);
        sigaddset(&s, SIGTERM);
        sigaddset(&s, SIGINT);
        sigaddset(&s, SIGHUP);
        return s;
    }();
    return set;
}

// The signals that end the program are taken by one thread, which removes
// the link as "quit" does. Called before any other thread starts, so that
// every thread leaves those signals to it.
void EndOnSignalsRemovingTheLink() {
    // New threads inherit this mask. A signal left unblocked in one of them could end the program
    // there, before the link is removed.
    pthread_sigmask(SIG_BLOCK, &EndingSignals(), nullptr);
    std::thread([] {
        int signal = 0;
        sigwait(&EndingSignals(), &signal);
        Exit(0);
    }).detach();
}

void ReadControlLines(simphone::Phone& phone) {
    // Returns at the end of input, which does not end the program; only "quit" or "exit" does so
    // from here.
    for (std::string line; std::getline(std::cin, line);) {
        if (line == "quit" || line == "exit")
            Exit(0);
        std::string answer = simphone::RunControlLine(phone, line);
        if (!answer.empty())
            Print(answer);
    }
}

} // namespace

int main(int argc, char** argv) {
    // A write to a connection the other side has closed then fails with an error, where the signal
    // would end the program.
    std::signal(SIGPIPE, SIG_IGN);
    std::string problem;
    std::optional<Options> options = ParseOptions(argc, argv, problem);
    if (!options)
        return Usage(problem);

    // Without a link there is nothing to remove, and the signals keep their default action. g_link
    // points into `options`, which lives as long as main does.
    if (!options->link.empty()) {
        g_link = options->link.c_str();
        EndOnSignalsRemovingTheLink();
    }
    // Declared before the servers, which hold a reference to it, so that it is destroyed after
    // them on an early return.
    simphone::Phone phone(simphone::Clock::Steady(options->timeScale));
    simphone::TcpServer tcp(phone, options->oneClient ? simphone::TcpServer::Others::TurnAway
                                                      : simphone::TcpServer::Others::Wait);
    // Set before Listen starts the thread that calls it.
    tcp.OnTurnAway(
        [] { std::cerr << "vantor-simphone: a second client turned away" << std::endl; });
    simphone::PtyServer pty(phone, options->link);
    std::string error;
    if (options->listen) {
        std::string host;
        uint16_t port = 0;
        if (!SplitHostPort(*options->listen, host, port))
            return Usage("bad address: " + *options->listen);
        if (!tcp.Listen(host, port, &error)) {
            std::cerr << "vantor-simphone: " << error << "\n";
            return 1;
        }
        // The port in use, which differs from the one asked for when that was 0.
        Print(std::to_string(tcp.Port()));
    } else {
        if (!pty.Open(&error)) {
            std::cerr << "vantor-simphone: " << error << "\n";
            return 1;
        }
        Print(pty.Path());
        // The thread may hold references to these locals, because main does not return from here
        // on: it serves until Exit or a signal ends the process.
        std::thread(KeepPtyOpen, std::ref(phone), std::ref(pty)).detach();
    }
    ReadControlLines(phone);
    // Without a control channel the phone goes on serving until it is stopped.
    for (;;)
        pause();
}

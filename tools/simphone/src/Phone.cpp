#include "simphone/Phone.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>

namespace simphone {
namespace {

// The longest real time the serving thread sleeps at once while something
// is due, so that a clock that changes speed is followed soon.
constexpr int kMaxPollMs = 50;
// Output that nobody reads for this long is lost, as on a serial line.
constexpr int kSendPatienceMs = 200;

// With nothing due, the thread waits for the link or a control call alone.
int PollTimeout(const Clock& clock, std::optional<uint64_t> deadline, uint64_t now) {
    if (!deadline)
        return -1;
    uint64_t wait = *deadline > now ? *deadline - now : 0;
    auto real = std::chrono::ceil<std::chrono::milliseconds>(clock.realDuration(wait));
    return int(std::clamp<int64_t>(real.count(), wait ? 1 : 0, kMaxPollMs));
}

} // namespace

struct Phone::Link {
    explicit Link(int descriptor) : fd(descriptor), wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~Link() {
        if (wake >= 0)
            close(wake);
    }
    void Signal() {
        uint64_t one = 1;
        if (wake >= 0 && write(wake, &one, sizeof one) < 0) {
            // The counter is already non-zero: the thread wakes anyway.
        }
    }
    void Drain() {
        uint64_t count;
        while (wake >= 0 && read(wake, &count, sizeof count) > 0) {
        }
    }

    // Served, and closed at the end, by the link's thread alone.
    const int fd;
    const int wake;
    std::atomic<bool> drop{false};
    bool finished = false; // under the phone's lock
};

Phone::Phone(Clock clock) : clock_(std::move(clock)) {
}

Phone::~Phone() {
    std::lock_guard attach(attach_);
    StopLink();
}

void Phone::StopLink() {
    std::unique_lock guard(mutex_);
    if (!serving_)
        return;
    serving_->drop = true;
    serving_->Signal();
    changed_.wait(guard, [this] { return serving_->finished; });
    serving_.reset();
}

void Phone::Attach(int fd) {
    std::lock_guard attach(attach_);
    StopLink();
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    auto link = std::make_shared<Link>(fd);
    {
        std::lock_guard guard(mutex_);
        responder_.Advance(clock_.now());
        responder_.DiscardOutput();
        link_ = link;
        serving_ = link;
        ++links_;
    }
    changed_.notify_all();
    // Detached, so that a thread whose link ended needs nobody to join it;
    // StopLink waits for it instead.
    std::thread(&Phone::Serve, this, link).detach();
}

bool Phone::Linked() const {
    std::lock_guard guard(mutex_);
    return link_ != nullptr;
}

int Phone::Links() const {
    std::lock_guard guard(mutex_);
    return links_;
}

void Phone::Serve(std::shared_ptr<Link> link) {
    char buffer[512];
    for (;;) {
        std::string out;
        std::optional<uint64_t> deadline;
        uint64_t now;
        {
            std::lock_guard guard(mutex_);
            if (link->drop)
                break;
            now = clock_.now();
            out = responder_.TakeOutput(now);
            deadline = responder_.NextDeadline();
        }
        changed_.notify_all(); // timers may have moved the call on
        if (!out.empty() && !Send(*link, out))
            break;
        pollfd fds[2] = {{link->fd, POLLIN, 0}, {link->wake, POLLIN, 0}};
        if (poll(fds, 2, PollTimeout(clock_, deadline, now)) < 0 && errno != EINTR)
            break;
        if (fds[1].revents)
            link->Drain();
        if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        ssize_t got = read(link->fd, buffer, sizeof buffer);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR))
            break; // the other end went away
        if (got > 0) {
            std::lock_guard guard(mutex_);
            responder_.Receive(std::string_view(buffer, size_t(got)), clock_.now());
        }
    }
    close(link->fd); // the other end sees the link end now
    std::lock_guard guard(mutex_);
    if (link_ == link)
        link_.reset();
    link->finished = true;
    changed_.notify_all(); // under the lock: the phone may go once StopLink sees this
}

bool Phone::Send(Link& link, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = send(link.fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == ENOTSOCK)
            n = write(link.fd, bytes.data() + sent, bytes.size() - sent);
        if (n > 0) {
            sent += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            return false;
        pollfd fds[2] = {{link.fd, POLLOUT, 0}, {link.wake, POLLIN, 0}};
        if (poll(fds, 2, kSendPatienceMs) <= 0 || link.drop)
            return !link.drop; // nobody reads: the rest is lost
        if (fds[1].revents)
            link.Drain();
    }
    return true;
}

template <typename F> void Phone::Change(F change) {
    {
        std::lock_guard guard(mutex_);
        change(clock_.now());
        if (link_)
            link_->Signal();
    }
    changed_.notify_all();
}

void Phone::Ring(const std::string& number, int rings, uint64_t periodMs, bool plusDropped) {
    Change([&](uint64_t now) { responder_.Ring(number, rings, now, periodMs, plusDropped); });
}
void Phone::Hangup() {
    Change([&](uint64_t now) { responder_.Hangup(now); });
}
void Phone::HangupRemote() {
    Change([&](uint64_t now) { responder_.HangupRemote(now); });
}
void Phone::Pickup() {
    Change([&](uint64_t now) { responder_.Pickup(now); });
}
void Phone::SetCallListShown(bool shown) {
    Change([&](uint64_t) { responder_.SetCallListShown(shown); });
}
void Phone::SetCallListSilent(bool silent) {
    Change([&](uint64_t) { responder_.SetCallListSilent(silent); });
}
void Phone::SetOperatorNamedLate(bool late) {
    Change([&](uint64_t) { responder_.SetOperatorNamedLate(late); });
}
void Phone::SetAnswerNoCarrier(bool on) {
    Change([&](uint64_t) { responder_.SetAnswerNoCarrier(on); });
}
void Phone::SetDialOutcome(DialOutcome outcome, uint64_t afterMs) {
    Change([&](uint64_t) { responder_.SetDialOutcome(outcome, afterMs); });
}
void Phone::SetDialReplyLate(bool late) {
    Change([&](uint64_t) { responder_.SetDialReplyLate(late); });
}
std::string Phone::Dialled() const {
    std::lock_guard guard(mutex_);
    return responder_.Dialled();
}
void Phone::SetAnswerDelay(uint64_t ms) {
    Change([&](uint64_t) { responder_.SetAnswerDelay(ms); });
}
void Phone::SetSignal(int rssi) {
    Change([&](uint64_t) { responder_.SetSignal(rssi); });
}
void Phone::SetBattery(int status, int level) {
    Change([&](uint64_t) { responder_.SetBattery(status, level); });
}
void Phone::SetOperator(const std::string& name) {
    Change([&](uint64_t) { responder_.SetOperator(name); });
}
void Phone::MoveToCell(const std::string& lac, const std::string& cell) {
    Change([&](uint64_t now) { responder_.MoveToCell(lac, cell, now); });
}
void Phone::SetRingCounterShown(bool shown) {
    Change([&](uint64_t) { responder_.SetRingCounterShown(shown); });
}
void Phone::SetCallStateReports(bool on) {
    Change([&](uint64_t) { responder_.SetCallStateReports(on); });
}
void Phone::SetSilent(bool silent) {
    Change([&](uint64_t) { responder_.SetSilent(silent); });
}
void Phone::SetReplyDelay(uint64_t ms) {
    Change([&](uint64_t) { responder_.SetReplyDelay(ms); });
}
void Phone::SendGarbage() {
    Change([&](uint64_t now) { responder_.SendGarbage(now); });
}
void Phone::SendLongLine(size_t bytes) {
    Change([&](uint64_t now) { responder_.SendLongLine(now, bytes); });
}
void Phone::SetModel(const std::string& model) {
    Change([&](uint64_t) { responder_.SetModel(model); });
}
void Phone::SetImei(const std::string& imei) {
    Change([&](uint64_t) { responder_.SetImei(imei); });
}

int Phone::ReceiveSms(const SmsDeliver& message) {
    int index = 0;
    Change([&](uint64_t now) { index = responder_.ReceiveSms(message, now); });
    return index;
}
void Phone::SetSmsSendFailure(int code) {
    Change([&](uint64_t) { responder_.Sms().SetSendFailure(code); });
}
std::vector<std::string> Phone::SubmittedSms() const {
    std::lock_guard guard(mutex_);
    return responder_.Sms().Submitted();
}
std::vector<int> Phone::SmsIndexes() const {
    std::lock_guard guard(mutex_);
    return responder_.Sms().Indexes();
}

void Phone::Drop() {
    Change([&](uint64_t) {
        if (link_)
            link_->drop = true;
    });
}

std::vector<std::string> Phone::Log() const {
    std::lock_guard guard(mutex_);
    return responder_.Log();
}

void Phone::ClearLog() {
    Change([&](uint64_t) { responder_.ClearLog(); });
}

CallState Phone::Call() const {
    std::lock_guard guard(mutex_);
    responder_.Advance(clock_.now());
    return responder_.Call();
}

int Phone::RingCounter() const {
    std::lock_guard guard(mutex_);
    responder_.Advance(clock_.now());
    return responder_.RingCounter();
}

bool Phone::Echo() const {
    std::lock_guard guard(mutex_);
    return responder_.Echo();
}

bool Phone::WaitUntil(const std::function<bool(const Responder&)>& done, uint64_t timeoutMs) const {
    auto end = std::chrono::steady_clock::now() + clock_.realDuration(timeoutMs);
    std::unique_lock guard(mutex_);
    for (;;) {
        responder_.Advance(clock_.now());
        if (done(responder_))
            return true;
        auto now = std::chrono::steady_clock::now();
        if (now >= end)
            return false;
        // Timers run without anyone to notify while no link is served.
        changed_.wait_for(guard, std::min<std::chrono::steady_clock::duration>(
                                     end - now, std::chrono::milliseconds(kMaxPollMs)));
    }
}

bool Phone::WaitForCommand(const std::string& command, uint64_t timeoutMs, size_t from) const {
    return WaitUntil(
        [&](const Responder& r) {
            const auto& log = r.Log();
            return from < log.size() &&
                   std::find(log.begin() + long(from), log.end(), command) != log.end();
        },
        timeoutMs);
}

} // namespace simphone

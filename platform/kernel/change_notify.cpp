// Folder change notifications on inotify. A notification is a manual-reset
// waitable: it turns signalled at the first change the filter names and stays
// so until FindNextChangeNotification. Its state is read from the inotify
// queue at every look, so a change made just before the look is seen; a
// watcher thread, started at the first wait that may sleep, wakes the
// threads that sleep on it.
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "kernel/files_internal.h"
#include "kernel/waitable.h"

namespace platform {
namespace {

// Changes of the folder itself (gone or moved) always count: nothing in it
// can be relied on after them.
uint32_t InotifyMask(DWORD filter) {
    uint32_t mask = IN_DELETE_SELF | IN_MOVE_SELF;
    if (filter & (FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME))
        mask |= IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
    if (filter & (FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_SECURITY))
        mask |= IN_ATTRIB;
    if (filter & (FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE))
        mask |= IN_MODIFY | IN_CLOSE_WRITE;
    if (filter & FILE_NOTIFY_CHANGE_LAST_ACCESS)
        mask |= IN_ACCESS;
    if (filter & FILE_NOTIFY_CHANGE_CREATION)
        mask |= IN_CREATE | IN_MOVED_TO;
    return mask;
}

class ChangeNotification : public Waitable {
public:
    explicit ChangeNotification(int queue) : queue_(queue) {}
    ~ChangeNotification() override {
        if (watcher_.joinable()) {
            uint64_t one = 1;
            while (write(stop_, &one, sizeof one) < 0 && errno == EINTR) {
            }
            watcher_.join();
        }
        close(queue_);
        if (stop_ >= 0)
            close(stop_);
    }

    bool IsSignalled() const override {
        const_cast<ChangeNotification*>(this)->Drain();
        return signalled_;
    }

    void Reset() {
        std::lock_guard guard(WaitLock());
        Drain();
        signalled_ = false;
    }

protected:
    void WatchedChanged(bool watched) override {
        if (!watched || watcher_.joinable())
            return;
        stop_ = eventfd(0, EFD_CLOEXEC);
        if (stop_ >= 0)
            watcher_ = std::thread([this] { Watch(); });
    }

private:
    // With WaitLock() held.
    void Drain() {
        alignas(inotify_event) char events[4096];
        while (read(queue_, events, sizeof events) > 0)
            signalled_ = true;
    }

    void Watch() {
        pollfd fds[] = {{queue_, POLLIN, 0}, {stop_, POLLIN, 0}};
        for (;;) {
            if (poll(fds, 2, -1) < 0 && errno != EINTR)
                return;
            if (fds[1].revents)
                return;
            if (fds[0].revents) {
                std::lock_guard guard(WaitLock());
                Drain();
                WakeWaiters();
            }
        }
    }

    const int queue_;
    int stop_ = -1;
    bool signalled_ = false; // guarded by WaitLock()
    std::thread watcher_;
};

} // namespace
} // namespace platform

HANDLE FindFirstChangeNotificationW(LPCWSTR path, BOOL watchSubtree, DWORD filter) {
    if (!path || watchSubtree || !filter) {
        platform::FailSync(watchSubtree ? ERROR_NOT_SUPPORTED : ERROR_INVALID_PARAMETER,
                           "FindFirstChangeNotificationW: a folder and a filter, no subtree");
        return INVALID_HANDLE_VALUE;
    }
    std::string folder = platform::ToLinuxPath(path);
    int queue = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (queue < 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
    if (inotify_add_watch(queue, folder.c_str(), platform::InotifyMask(filter) | IN_ONLYDIR) < 0) {
        DWORD error = errno == ENOTDIR ? ERROR_DIRECTORY : platform::ErrorFromErrno(errno, folder);
        close(queue);
        SetLastError(error == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : error);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE handle = platform::RegisterHandle(std::make_shared<platform::ChangeNotification>(queue));
    return handle ? handle : INVALID_HANDLE_VALUE;
}

BOOL FindNextChangeNotification(HANDLE change) {
    platform::HandlePin pin(change);
    auto* notification = dynamic_cast<platform::ChangeNotification*>(pin.Object());
    if (!notification) {
        platform::FailSync(ERROR_INVALID_HANDLE, "FindNextChangeNotification: not a notification");
        return FALSE;
    }
    notification->Reset();
    return TRUE;
}

BOOL FindCloseChangeNotification(HANDLE change) {
    {
        platform::HandlePin pin(change);
        if (!dynamic_cast<platform::ChangeNotification*>(pin.Object())) {
            platform::FailSync(ERROR_INVALID_HANDLE,
                               "FindCloseChangeNotification: not a notification");
            return FALSE;
        }
    }
    return CloseHandle(change);
}

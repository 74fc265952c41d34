// What the file operations of both systems share.
#include "platform/copy_digest.h"
#include "platform/files.h"

namespace platform::detail {

namespace {
std::function<void()>& snapshotCopiedHook() {
    static std::function<void()> hook;
    return hook;
}
} // namespace

void setSnapshotCopiedHook(std::function<void()> hook) { snapshotCopiedHook() = std::move(hook); }

void snapshotCopied() {
    if (snapshotCopiedHook()) snapshotCopiedHook()();
}

} // namespace platform::detail

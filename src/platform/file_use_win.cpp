#include "platform/file_use.h"

#include <windows.h>
#include <restartmanager.h>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/win_handles.h"

namespace platform {

using win::narrow;
using win::throwLastError;
using win::widen;

namespace {

std::wstring wide(std::string_view path) { return widen(nativePath(path)); }

// What the Restart Manager says holds the file: the programs' friendly names ("POS.exe" when the
// program gives none), a service by its display name.
std::vector<std::string> holdersOf(const std::wstring& file) {
    std::vector<std::string> names;
    DWORD session = 0;
    WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
    if (::RmStartSession(&session, 0, key) != ERROR_SUCCESS) return names;
    LPCWSTR files[] = {file.c_str()};
    if (::RmRegisterResources(session, 1, files, 0, nullptr, 0, nullptr) == ERROR_SUCCESS) {
        UINT needed = 0, count = 0;
        DWORD reasons = 0;
        std::vector<RM_PROCESS_INFO> info;
        DWORD result = ERROR_MORE_DATA;
        for (int attempt = 0; attempt < 3 && result == ERROR_MORE_DATA; ++attempt) {
            info.resize(needed + 4);
            count = static_cast<UINT>(info.size());
            result = ::RmGetList(session, &needed, &count, info.data(), &reasons);
        }
        if (result == ERROR_SUCCESS) {
            for (UINT i = 0; i < count; ++i) {
                std::string name = narrow(info[i].strAppName);
                if (name.empty()) continue;
                bool seen = false;
                for (const auto& known : names) seen = seen || known == name;
                if (!seen) names.push_back(std::move(name));
            }
        }
    }
    ::RmEndSession(session);
    return names;
}

} // namespace

FileUse fileUse(std::string_view path) noexcept {
    FileUse use;
    try {
        const std::wstring file = wide(path);
        // An open that shares nothing fails while anyone else has the file open.
        const HANDLE h = ::CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            ::CloseHandle(h);
            return use;
        }
        if (::GetLastError() != ERROR_SHARING_VIOLATION) return use;
        use.inUse = true;
        use.programs = holdersOf(file);
    } catch (...) {
    }
    return use;
}

std::unique_ptr<FileHold> holdAlone(std::string_view path) {
    if (fileUse(path).inUse) return nullptr;
    return std::make_unique<FileHold>();
}

void swapInKeepingOld(std::string_view live, std::string_view replacement, std::string_view kept,
                      const std::function<void(int step)>& afterStep) {
    const std::wstring a = wide(live), b = wide(replacement), k = wide(kept);
    const std::string what = messages::kCannotSwap + nativePath(replacement) + " -> " + nativePath(live);
    if (entryExists(kept)) throwLastError(what, ERROR_ALREADY_EXISTS);
    // The new file's data on disk before it takes the name.
    {
        const HANDLE h = ::CreateFileW(b.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) throwLastError(what);
        ::FlushFileBuffers(h);
        ::CloseHandle(h);
    }
    // A second name for the old file, then the new one renamed over the live name in one step (a
    // rename that fails while an engine holds the file, which shares no deletion).
    if (::CreateHardLinkW(k.c_str(), a.c_str(), nullptr)) {
        if (afterStep) afterStep(1);
        if (::MoveFileExW(b.c_str(), a.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            if (afterStep) afterStep(2);
            return;
        }
        const DWORD error = ::GetLastError();
        ::DeleteFileW(k.c_str());
        throwLastError(what, error);
    }
    // No hard links on this volume (FAT): the system's replacement, which keeps the old file under
    // its backup name and tells how far it got.
    if (::ReplaceFileW(a.c_str(), b.c_str(), k.c_str(), REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
        if (afterStep) afterStep(2);
        return;
    }
    const DWORD error = ::GetLastError();
    if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
        // The old file has its backup name, the new one kept its own: the old goes back.
        if (!::MoveFileExW(k.c_str(), a.c_str(), MOVEFILE_WRITE_THROUGH))
            throwLastError(messages::kKeptUnderOtherName + nativePath(kept), error);
    }
    throwLastError(what, error);
}

} // namespace platform

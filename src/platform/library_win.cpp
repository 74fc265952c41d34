// Libraries through LoadLibraryExW, after a look at the file's machine: Windows reports a DLL of
// the other bitness only as error 193, which tells a shop's operator nothing.
#include "platform/library.h"

#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/error.h"
#include "platform/messages.h"
#include "platform/win_handles.h"

namespace platform {

namespace {

constexpr std::uint16_t kMachineX86 = 0x014C;
constexpr std::uint16_t kMachineX64 = 0x8664;
constexpr bool k64Bit = sizeof(void*) == 8;

class WinLibrary final : public Library {
public:
    explicit WinLibrary(HMODULE module) : module_(module) {}
    ~WinLibrary() override { ::FreeLibrary(module_); }
    WinLibrary(const WinLibrary&) = delete;
    WinLibrary& operator=(const WinLibrary&) = delete;

    void* symbol(const char* name) const override {
        return reinterpret_cast<void*>(::GetProcAddress(module_, name));
    }

private:
    HMODULE module_;
};

bool readAt(HANDLE file, std::uint32_t offset, void* into, DWORD size) {
    OVERLAPPED at{};
    at.Offset = offset;
    DWORD got = 0;
    return ::ReadFile(file, into, size, &got, &at) && got == size;
}

// The machine field of a PE file's header; 0 when the file cannot be read or is no PE file (the
// loader then gives its own reason).
std::uint16_t peMachine(const std::wstring& file) {
    const win::Handle h(::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h) return 0;
    char mz[2] = {};
    std::uint32_t peOffset = 0;
    char signature[4] = {};
    std::uint16_t machine = 0;
    if (!readAt(h.get(), 0, mz, 2) || mz[0] != 'M' || mz[1] != 'Z') return 0;
    if (!readAt(h.get(), 0x3C, &peOffset, 4) || peOffset > 0x10000000) return 0;
    if (!readAt(h.get(), peOffset, signature, 4) || std::string(signature, 4) != std::string("PE\0\0", 4)) return 0;
    if (!readAt(h.get(), peOffset + 4, &machine, 2)) return 0;
    return machine;
}

bool hasFolder(const std::string& name) { return name.find_first_of("\\/:") != std::string::npos; }

} // namespace

std::unique_ptr<Library> loadLibrary(const std::string& nativeFile) {
    if (nativeFile.empty()) throw Error(messages::kLibraryWithoutName);
    const std::wstring file = win::widen(nativeFile);

    if (hasFolder(nativeFile)) {
        const std::uint16_t machine = peMachine(file);
        const std::uint16_t own = k64Bit ? kMachineX64 : kMachineX86;
        if ((machine == kMachineX64 || machine == kMachineX86) && machine != own) {
            const std::string mine = k64Bit ? "64" : "32";
            const std::string its = k64Bit ? "32" : "64";
            throw Error("이 프로그램은 " + mine + "비트용이라 " + its + "비트용 DLL을 불러올 수 없습니다. " + mine +
                            "비트용 DLL을 쓰거나 " + its + "비트용 프로그램을 설치하세요: " + nativeFile,
                        ERROR_BAD_EXE_FORMAT);
        }
    }

    // A full path loads exactly that file, and the DLLs it needs come from its own folder first
    // (a client library brings its own). A bare name goes through the system's search.
    const DWORD flags = hasFolder(nativeFile) ? LOAD_WITH_ALTERED_SEARCH_PATH : 0;
    // No "insert the disk" box for a library on a missing drive: the failure is reported instead.
    DWORD previousMode = 0;
    const bool quiet = ::SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previousMode);
    HMODULE module = ::LoadLibraryExW(file.c_str(), nullptr, flags);
    const DWORD error = ::GetLastError();
    if (quiet) ::SetThreadErrorMode(previousMode, nullptr);
    // The file first, then the system's reason, as the POSIX loader words it.
    if (!module) win::throwLastError(nativeFile, error);
    return std::make_unique<WinLibrary>(module);
}

} // namespace platform

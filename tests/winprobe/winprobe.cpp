// Loads a Windows fbclient.dll from a full path and runs one backup or restore through the
// Services API, as the Windows edition does. Under Wine it exercises the test bridge end to end.
//
//   winprobe [--dll PATH] [--utf8-names] backup  SERVICE DATABASE BACKUP_FILE
//   winprobe [--dll PATH] [--utf8-names] restore SERVICE BACKUP_FILE NEW_DATABASE
//
// The password comes from ISC_PASSWORD, the user is SYSDBA. Exit 0 only when the service
// reported success and the file it had to write exists and is not empty (a restore must also
// have sent its verbose lines); 1 on a service failure, 2 on a usage or loading error.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using isc_status = intptr_t;
#ifdef _WIN64
using svc_handle_t = unsigned int;
#else
using svc_handle_t = void*;
#endif
using resv_handle = long;  // ISC_LONG: 32-bit on Windows

using attach_fn = isc_status(__stdcall*)(isc_status*, unsigned short, const char*, svc_handle_t*,
                                         unsigned short, const char*);
using start_fn = isc_status(__stdcall*)(isc_status*, svc_handle_t*, resv_handle*, unsigned short,
                                        const char*);
using query_fn = isc_status(__stdcall*)(isc_status*, svc_handle_t*, resv_handle*, unsigned short,
                                        const char*, unsigned short, const char*, unsigned short,
                                        char*);
using detach_fn = isc_status(__stdcall*)(isc_status*, svc_handle_t*);
using interpret_fn = long(__stdcall*)(char*, unsigned int, const isc_status**);

// Filled by wmain before any service call. It gives up unless all five pointers resolve, so report
// and drain call them without null checks.
struct Client {
    attach_fn attach = nullptr;
    start_fn start = nullptr;
    query_fn query = nullptr;
    detach_fn detach = nullptr;
    interpret_fn interpret = nullptr;
};

// F is deduced from the field passed in, so each export gets its own signature. A missing export
// leaves out null and returns false.
template <typename F>
bool resolve(HMODULE lib, const char* name, F& out)
{
    out = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(lib, name)));
    if (!out)
        std::fprintf(stderr, "winprobe: %s not exported (error %lu)\n", name, GetLastError());
    return out != nullptr;
}

// The first conversion call only measures, the second writes. The length is passed explicitly, so
// no terminating null ends up in the result. An empty string returns early because the API fails
// on a zero length.
std::string narrow(const std::wstring& w, UINT cp)
{
    if (w.empty())
        return {};
    int n = WideCharToMultiByte(cp, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(size_t(n), '\0');
    WideCharToMultiByte(cp, 0, w.data(), int(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

// The sizing call counts the terminating null, the second call does not, so the resize cuts it
// off. Unset and empty variables both give an empty string.
std::wstring env(const wchar_t* name)
{
    DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
    if (n == 0)
        return {};
    std::wstring v(n, L'\0');
    v.resize(GetEnvironmentVariableW(name, v.data(), n));
    return v;
}

// Start request strings carry a 2-byte length, low byte first: 300 bytes are announced as 2C 01.
// The length must fit 16 bits.
void put_string(std::string& spb, unsigned char tag, const std::string& s)
{
    spb += char(tag);
    spb += char(s.size() & 0xFF);
    spb += char((s.size() >> 8) & 0xFF);
    spb += s;
}

// Four bytes, lowest first, with no length before them: 0x2000 becomes 00 20 00 00.
void put_int(std::string& spb, unsigned char tag, uint32_t v)
{
    spb += char(tag);
    for (int i = 0; i < 4; ++i)
        spb += char((v >> (8 * i)) & 0xFF);
}

// Each interpret call yields one message and moves p along the status vector, until it returns 0.
// If it gives no text at all, the bare code in status[1] is printed.
void report(const Client& fb, const isc_status* status)
{
    char line[1024];
    const isc_status* p = status;
    bool any = false;
    while (fb.interpret(line, sizeof line, &p) > 0) {
        std::fprintf(stderr, "winprobe: %s\n", line);
        any = true;
    }
    if (!any)
        std::fprintf(stderr, "winprobe: failed with code %lld\n", static_cast<long long>(status[1]));
}

// Reads the service's output lines until it ends; false on a failure status.
bool drain(const Client& fb, svc_handle_t* svc, int& lines)
{
    const char items[] = {62};                              // isc_info_svc_line
    // After the tag come a 2-byte length (4, 0) and the 4-byte value (10, 0, 0, 0), both low byte
    // first.
    const char send[] = {64, 4, 0, 10, 0, 0, 0, 1};        // isc_info_svc_timeout 10 s, isc_info_end
    std::vector<char> buf(16384);
    for (;;) {
        isc_status status[20] = {};
        // One query may return only part of the output, so it is repeated until a reply marks the
        // end. A nonzero return is a failure.
        if (fb.query(status, svc, nullptr, sizeof send, send, sizeof items, items,
                     static_cast<unsigned short>(buf.size()), buf.data())) {
            report(fb, status);
            return false;
        }
        bool ended = false;
        const unsigned char* p = reinterpret_cast<const unsigned char*>(buf.data());
        const unsigned char* end = p + buf.size();
        while (p < end && *p != 1) {
            unsigned char tag = *p++;
            if (tag == 62) {
                if (end - p < 2)
                    return false;
                // Both the length field and the text it announces are checked against the buffer's
                // end before use. A reply that breaks off there fails without a message.
                size_t len = size_t(p[0] | p[1] << 8);
                p += 2;
                if (size_t(end - p) < len)
                    return false;
                if (len == 0) {
                    // An empty line ends the output unless tag 4 or 64 follows it. So 62 0 0 1
                    // finishes, while 62 0 0 64 1 leads to another query.
                    ended = p >= end || (*p != 4 && *p != 64);
                } else {
                    std::fwrite(p, 1, len, stdout);
                    std::fputc('\n', stdout);
                    ++lines;
                }
                // These tags carry no data here, so stepping over the tag byte is enough.
                p += len;
            } else if (tag == 2 || tag == 4 || tag == 64) {
                continue;
            } else {
                std::fprintf(stderr, "winprobe: unexpected item %u in the reply\n", tag);
                return false;
            }
        }
        if (ended)
            return true;
    }
}

// Both halves of the size are tested, since a file of exactly 4 GiB has a low half of zero. A
// directory or an unreadable path counts as no file.
bool nonempty_file(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA a{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &a))
        return false;
    return !(a.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && (a.nFileSizeHigh || a.nFileSizeLow);
}

int usage()
{
    std::fprintf(stderr,
                 "usage: winprobe [--dll PATH] [--utf8-names] backup SERVICE DATABASE BACKUP_FILE\n"
                 "       winprobe [--dll PATH] [--utf8-names] restore SERVICE BACKUP_FILE NEW_DATABASE\n");
    return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    std::wstring dll = L"C:\\vorun\\fbclient.dll";
    bool utf8 = false;
    int i = 1;
    for (; i < argc; ++i) {
        std::wstring a = argv[i];
        // A trailing --dll without a value falls through to the break, and the argument count
        // below then turns it into a usage error.
        if (a == L"--dll" && i + 1 < argc)
            dll = argv[++i];
        else if (a == L"--utf8-names")
            utf8 = true;
        else
            break;
    }
    if (argc - i != 4)
        return usage();
    // In both actions "to" is what the service must create: the backup file or the new database.
    // The final check relies on that.
    std::wstring action = argv[i], service = argv[i + 1], from = argv[i + 2], to = argv[i + 3];
    if (action != L"backup" && action != L"restore")
        return usage();

    // Exactly the file named: no search of the program's folder or PATH.
    HMODULE lib = LoadLibraryExW(dll.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!lib) {
        std::fprintf(stderr, "winprobe: cannot load %ls (error %lu)\n", dll.c_str(), GetLastError());
        return 2;
    }
    Client fb;
    if (!resolve(lib, "isc_service_attach", fb.attach) || !resolve(lib, "isc_service_start", fb.start) ||
        !resolve(lib, "isc_service_query", fb.query) || !resolve(lib, "isc_service_detach", fb.detach) ||
        !resolve(lib, "fb_interpret", fb.interpret))
        return 2;

    std::string password = narrow(env(L"ISC_PASSWORD"), CP_UTF8);
    // Items in the attach request have a 1-byte length, unlike the 2-byte ones put_string writes,
    // so the password must stay within 255 bytes.
    std::string attach_spb = {2, 2};  // isc_spb_version, isc_spb_current_version
    attach_spb += char(28);           // isc_spb_user_name
    attach_spb += char(6);
    attach_spb += "SYSDBA";
    attach_spb += char(29);           // isc_spb_password
    attach_spb += char(password.size());
    attach_spb += password;
    if (utf8) {
        attach_spb += char(118);  // isc_spb_utf8_filename: the request's names are UTF-8
        attach_spb += char(0);
    }

    std::string name = narrow(service, CP_ACP);
    isc_status status[20] = {};
    svc_handle_t svc{};
    // On failure there is no attachment to release, so this returns directly. From here on every
    // path goes through the detach.
    if (fb.attach(status, 0, name.c_str(), &svc, static_cast<unsigned short>(attach_spb.size()),
                  attach_spb.data())) {
        report(fb, status);
        return 1;
    }

    // Must agree with the tag 118 sent at attach: that flag, not the start request, tells the
    // receiver how the names are encoded.
    UINT cp = utf8 ? CP_UTF8 : CP_ACP;
    std::string start;
    if (action == L"backup") {
        start += char(1);  // isc_action_svc_backup
        // Tag 106 is the database and 5 the backup file in both actions. Only their source
        // changes: a backup reads 106 from "from", a restore takes it from "to".
        put_string(start, 106, narrow(from, cp));
        put_string(start, 5, narrow(to, cp));
        put_int(start, 108, 0x02);  // isc_spb_bkp_ignore_limbo
    } else {
        start += char(2);  // isc_action_svc_restore
        put_string(start, 5, narrow(from, cp));
        put_string(start, 106, narrow(to, cp));
        put_int(start, 108, 0x2000);  // isc_spb_res_create: never overwrites
        start += char(107);           // isc_spb_verbose
    }

    int rc = 0;
    int lines = 0;
    // A successful start only launches the task; drain then waits for its end. Failures are kept
    // in rc so that the detach still runs.
    if (fb.start(status, &svc, nullptr, static_cast<unsigned short>(start.size()), start.data())) {
        report(fb, status);
        rc = 1;
    } else if (!drain(fb, &svc, lines)) {
        rc = 1;
    }
    // A separate vector, and a failed detach alone also makes the run fail.
    isc_status detach_status[20] = {};
    if (fb.detach(detach_status, &svc)) {
        report(fb, detach_status);
        rc = 1;
    }
    if (rc)
        return rc;

    // Success from the service does not prove the file landed at the Windows path given, so it is
    // looked up there by its original wide name.
    if (!nonempty_file(to)) {
        std::fprintf(stderr, "winprobe: %ls is missing or empty\n", to.c_str());
        return 1;
    }
    // Only the restore request asks for verbose output, so a silent backup is normal, but a silent
    // restore means its lines got lost.
    if (action == L"restore" && lines == 0) {
        std::fprintf(stderr, "winprobe: the restore sent no verbose lines\n");
        return 1;
    }
    std::fprintf(stderr, "winprobe: %ls done, %d lines\n", action.c_str(), lines);
    return 0;
}

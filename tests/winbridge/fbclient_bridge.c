/* Test-only fbclient.dll for Wine: a Winelib DLL that forwards the Services API calls the
 * program uses to this machine's libfbclient.so.2, so the Windows build backs up and restores
 * with the real Firebird. Never shipped.
 *
 * Exports are WINAPI (ms_abi on x86_64, stdcall on i386), as the Windows client library's are;
 * the pointers into libfbclient.so.2 carry no attribute, so they use the Unix convention.
 * ibase.h is not included: under winegcc _WIN32 is defined and it would mark the Unix entry
 * points __stdcall. 64-bit Windows and LP64 Linux agree on every type that crosses, and so do
 * 32-bit Windows and i386 Linux: ISC_STATUS is intptr_t, handles and isc_resv_handle are 32-bit;
 * `long` is avoided, it differs between the 64-bit ones. */

/* First: on i386 Wine's headers take va_list from it. */
#include <stdarg.h>

#include <windef.h>
#include <winbase.h>
#include <winnls.h>

#include <dlfcn.h>
#include <pthread.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

typedef intptr_t isc_status;
typedef unsigned int svc_handle;
typedef int resv_handle;

typedef isc_status (*attach_fn)(isc_status *, unsigned short, const char *, svc_handle *,
                                unsigned short, const char *);
typedef isc_status (*start_fn)(isc_status *, svc_handle *, resv_handle *, unsigned short,
                               const char *);
typedef isc_status (*query_fn)(isc_status *, svc_handle *, resv_handle *, unsigned short,
                               const char *, unsigned short, const char *, unsigned short, char *);
typedef isc_status (*detach_fn)(isc_status *, svc_handle *);
typedef int (*interpret_fn)(char *, unsigned int, const isc_status **);

/* The SQL calls: their descriptor areas (XSQLDA) have one layout on both sides, and the handles
 * are as wide as a service's. */
typedef svc_handle db_handle;
typedef isc_status (*attach_db_fn)(isc_status *, short, const char *, db_handle *, short, const char *);
typedef isc_status (*handle_fn)(isc_status *, db_handle *);
typedef isc_status (*exec_immediate_fn)(isc_status *, db_handle *, db_handle *, unsigned short, const char *,
                                        unsigned short, const void *);
typedef isc_status (*allocate_fn)(isc_status *, db_handle *, db_handle *);
typedef isc_status (*prepare_fn)(isc_status *, db_handle *, db_handle *, unsigned short, const char *,
                                 unsigned short, void *);
typedef isc_status (*describe_fn)(isc_status *, db_handle *, unsigned short, void *);
typedef isc_status (*execute_fn)(isc_status *, db_handle *, db_handle *, unsigned short, const void *);
typedef isc_status (*fetch_fn)(isc_status *, db_handle *, unsigned short, const void *);
typedef isc_status (*free_fn)(isc_status *, db_handle *, unsigned short);

static struct
{
    attach_fn attach;
    start_fn start;
    query_fn query;
    detach_fn detach;
    interpret_fn interpret;
    attach_db_fn attach_db;
    handle_fn detach_db;
    exec_immediate_fn exec_immediate;
    allocate_fn allocate;
    prepare_fn prepare;
    describe_fn describe;
    execute_fn execute;
    fetch_fn fetch;
    free_fn free_statement;
    handle_fn commit;
    handle_fn rollback;
} fb;

static pthread_once_t fb_once = PTHREAD_ONCE_INIT;

/* Loaded on first use, not in DllMain: the engine starts threads while it initialises. */
static void load_fbclient(void)
{
    const char *name = getenv("VORUN_BRIDGE_FBCLIENT");
    void *lib = dlopen(name && *name ? name : "libfbclient.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!lib)
        return;
    fb.attach = (attach_fn)dlsym(lib, "isc_service_attach");
    fb.start = (start_fn)dlsym(lib, "isc_service_start");
    fb.query = (query_fn)dlsym(lib, "isc_service_query");
    fb.detach = (detach_fn)dlsym(lib, "isc_service_detach");
    fb.interpret = (interpret_fn)dlsym(lib, "fb_interpret");
    fb.attach_db = (attach_db_fn)dlsym(lib, "isc_attach_database");
    fb.detach_db = (handle_fn)dlsym(lib, "isc_detach_database");
    fb.exec_immediate = (exec_immediate_fn)dlsym(lib, "isc_dsql_execute_immediate");
    fb.allocate = (allocate_fn)dlsym(lib, "isc_dsql_allocate_statement");
    fb.prepare = (prepare_fn)dlsym(lib, "isc_dsql_prepare");
    fb.describe = (describe_fn)dlsym(lib, "isc_dsql_describe");
    fb.execute = (execute_fn)dlsym(lib, "isc_dsql_execute");
    fb.fetch = (fetch_fn)dlsym(lib, "isc_dsql_fetch");
    fb.free_statement = (free_fn)dlsym(lib, "isc_dsql_free_statement");
    fb.commit = (handle_fn)dlsym(lib, "isc_commit_transaction");
    fb.rollback = (handle_fn)dlsym(lib, "isc_rollback_transaction");
}

static int fb_ready(void)
{
    pthread_once(&fb_once, load_fbclient);
    return fb.attach && fb.start && fb.query && fb.detach && fb.interpret;
}

static int sql_ready(void)
{
    return fb_ready() && fb.attach_db && fb.detach_db && fb.exec_immediate && fb.allocate && fb.prepare &&
           fb.describe && fb.execute && fb.fetch && fb.free_statement && fb.commit && fb.rollback;
}

/* isc_arg_gds, isc_unavailable: what a client without its engine reports. */
static isc_status unavailable(isc_status *status)
{
    status[0] = 1;
    status[1] = 335544375;
    status[2] = 0;
    return status[1];
}

/* ---- Attachments whose names are UTF-8 ------------------------------------------------- */

/* isc_spb_utf8_filename belongs to the attach request, so the start request alone does not
 * tell how its names are encoded: remember it per service handle. */
enum { max_attachments = 64 };
static svc_handle utf8_handles[max_attachments];
static pthread_mutex_t utf8_lock = PTHREAD_MUTEX_INITIALIZER;

static void set_utf8(svc_handle h, int on)
{
    pthread_mutex_lock(&utf8_lock);
    for (int i = 0; i < max_attachments; ++i)
    {
        if (on && utf8_handles[i] == 0)
        {
            utf8_handles[i] = h;
            break;
        }
        if (!on && utf8_handles[i] == h)
        {
            utf8_handles[i] = 0;
            break;
        }
    }
    pthread_mutex_unlock(&utf8_lock);
}

static int is_utf8(svc_handle h)
{
    int found = 0;
    pthread_mutex_lock(&utf8_lock);
    for (int i = 0; i < max_attachments && !found; ++i)
        found = h != 0 && utf8_handles[i] == h;
    pthread_mutex_unlock(&utf8_lock);
    return found;
}

/* Attach requests: a version byte (2 is followed by the current version), then tag, 1-byte
 * length, data. */
static int attach_wants_utf8(const unsigned char *p, size_t len)
{
    if (len < 1)
        return 0;
    const unsigned char *end = p + len;
    p += p[0] == 2 ? 2 : 1;
    while (end - p >= 2)
    {
        if (p[0] == 118)
            return 1;
        p += 2 + p[1];
    }
    return 0;
}

/* ---- Windows paths in the start request -------------------------------------------------- */

enum { item_string, item_int, item_byte, item_bare, item_unknown };

static int item_kind(unsigned char tag)
{
    switch (tag)
    {
    case 106: /* isc_spb_dbname */
    case 5:   /* isc_spb_bkp_file */
    case 8:   /* isc_spb_bkp_skip_data */
    case 13:  /* isc_spb_res_fix_fss_data */
    case 14:  /* isc_spb_res_fix_fss_metadata */
    case 15:  /* isc_spb_bkp_stat */
    case 60:  /* isc_spb_sql_role_name */
        return item_string;
    case 108: /* isc_spb_options */
    case 6:   /* isc_spb_bkp_factor */
    case 7:   /* isc_spb_bkp_length */
    case 9:   /* isc_spb_res_buffers */
    case 10:  /* isc_spb_res_page_size */
    case 11:  /* isc_spb_res_length */
    case 114: /* isc_spb_verbint */
    case 42:  /* isc_spb_prp_attachments_shutdown */
        return item_int;
    case 12:  /* isc_spb_res_access_mode */
    case 44:  /* isc_spb_prp_shutdown_mode */
    case 45:  /* isc_spb_prp_online_mode */
        return item_byte;
    case 107: /* isc_spb_verbose */
        return item_bare;
    default:
        return item_unknown;
    }
}

static int is_path_item(unsigned char tag)
{
    return tag == 106 || tag == 5;
}

/* "x:\..." or "x:/..." */
static int is_dos_path(const unsigned char *s, size_t n)
{
    return n >= 3 && ((s[0] | 0x20) >= 'a' && (s[0] | 0x20) <= 'z') && s[1] == ':' &&
           (s[2] == '\\' || s[2] == '/');
}

/* Wine answers ".../dosdevices/c:/...", whose "c:" the client library would take for a host
 * name; resolve the links of the longest part that exists and keep the rest as it is, so a file
 * in a folder that is missing fails as it would on Windows instead of landing elsewhere. */
static char *resolve(const char *unix_path)
{
    char *head = strdup(unix_path);
    if (!head)
        return NULL;
    for (;;)
    {
        char *full = realpath(head, NULL);
        if (full)
        {
            const char *rest = unix_path + strlen(head);
            char *out = malloc(strlen(full) + strlen(rest) + 1);
            if (out)
            {
                strcpy(out, full);
                strcat(out, rest);
            }
            free(full);
            free(head);
            return out;
        }
        char *slash = strrchr(head, '/');
        if (!slash || slash == head)
        {
            free(head);
            return NULL;
        }
        *slash = 0;
    }
}

/* Returns the Unix path (malloc'd, UTF-8) for a Windows path, or NULL to keep the bytes. */
static char *to_unix(const unsigned char *s, size_t n, int utf8)
{
    if (!is_dos_path(s, n))
        return NULL;
    UINT cp = utf8 ? CP_UTF8 : CP_ACP;
    int wn = MultiByteToWideChar(cp, 0, (const char *)s, (int)n, NULL, 0);
    if (wn <= 0)
        return NULL;
    WCHAR *w = malloc(((size_t)wn + 1) * sizeof(WCHAR));
    if (!w)
        return NULL;
    MultiByteToWideChar(cp, 0, (const char *)s, (int)n, w, wn);
    w[wn] = 0;
    /* Wine names no file under a missing folder: name the part that is there, keep the rest, so
     * the request fails there as it would on Windows instead of writing elsewhere. */
    size_t cut = (size_t)wn;
    char *wine_path = NULL;
    for (;;)
    {
        WCHAR saved = w[cut];
        w[cut] = 0;
        wine_path = wine_get_unix_file_name(w);
        w[cut] = saved;
        if (wine_path || cut <= 3)
            break;
        do
            --cut;
        while (cut > 3 && w[cut] != '\\' && w[cut] != '/');
    }
    if (!wine_path)
    {
        free(w);
        return NULL;
    }
    char *head = resolve(wine_path);
    HeapFree(GetProcessHeap(), 0, wine_path);
    char *rest = NULL;
    int rn = WideCharToMultiByte(CP_UTF8, 0, w + cut, wn - (int)cut, NULL, 0, NULL, NULL);
    if (head && rn >= 0 && (rest = malloc(strlen(head) + (size_t)rn + 1)))
    {
        strcpy(rest, head);
        char *tail = rest + strlen(head);
        WideCharToMultiByte(CP_UTF8, 0, w + cut, wn - (int)cut, tail, rn, NULL, NULL);
        tail[rn] = 0;
        for (char *c = tail; *c; ++c)
            if (*c == '\\')
                *c = '/';
    }
    free(head);
    free(w);
    return rest;
}

/* Rebuilds a backup, restore, validation (isc_action_svc_repair, 3), properties (shutdown and
 * online, isc_action_svc_properties, 8) or header statistics (isc_action_svc_db_stats, 11)
 * request with its path items in Unix form; any other request, or the part after an item it
 * does not know, is kept byte for byte. Returns a malloc'd request (length in *out_len) or NULL
 * when nothing changed or it would not fit. */
static unsigned char *translate_request(const unsigned char *spb, size_t len, int utf8,
                                        size_t *out_len)
{
    if (len < 1 || (spb[0] != 1 && spb[0] != 2 && spb[0] != 3 && spb[0] != 8 && spb[0] != 11))
        return NULL;
    const unsigned char *end = spb + len;
    /* Any request longer than 0xFFFF is refused below, so this never overflows. */
    size_t cap = 0xFFFF + len, n = 0;
    unsigned char *out = malloc(cap);
    if (!out)
        return NULL;
    int changed = 0;
    const unsigned char *p = spb;
    out[n++] = *p++;
    while (p < end)
    {
        const unsigned char *item = p;
        unsigned char tag = *p++;
        int kind = item_kind(tag);
        size_t size;
        if (kind == item_string && end - p >= 2)
        {
            size_t slen = (size_t)(p[0] | p[1] << 8);
            if ((size_t)(end - p - 2) < slen)
                break;
            char *unix_path = is_path_item(tag) ? to_unix(p + 2, slen, utf8) : NULL;
            if (unix_path)
            {
                size_t ulen = strlen(unix_path);
                if (n + 3 + ulen > 0xFFFF)
                {
                    free(unix_path);
                    free(out);
                    return NULL;
                }
                out[n++] = tag;
                out[n++] = (unsigned char)(ulen & 0xFF);
                out[n++] = (unsigned char)(ulen >> 8);
                memcpy(out + n, unix_path, ulen);
                n += ulen;
                free(unix_path);
                changed = 1;
                p += 2 + slen;
                continue;
            }
            size = 1 + 2 + slen;
        }
        else if (kind == item_int)
            size = 1 + 4;
        else if (kind == item_byte)
            size = 1 + 1;
        else if (kind == item_bare)
            size = 1;
        else
        {
            p = item;
            break;
        }
        if ((size_t)(end - item) < size)
        {
            p = item;
            break;
        }
        memcpy(out + n, item, size);
        n += size;
        p = item + size;
    }
    memcpy(out + n, p, (size_t)(end - p));
    n += (size_t)(end - p);
    if (!changed || n > 0xFFFF)
    {
        free(out);
        return NULL;
    }
    *out_len = n;
    return out;
}

/* The embedded engine's threads are plain pthreads that Wine does not stop when the process
 * exits, and the client library's exit teardown (fb_shutdown too) unloads the engine under a
 * running thread, which crashes now and then. Wine ends a process with exit(status); a handler
 * registered after the engine was loaded runs before that teardown and ends the process with the
 * same status, as the Linux edition ends without the teardown. */
static void end_without_teardown(int status, void *arg)
{
    (void)arg;
    _exit(status);
}

/* The handler above must still be mapped at exit: a program that frees the DLL (a client library
 * released after its request) would otherwise leave exit() calling into unmapped code. Pinned
 * as a module, so a later load finds it whole. */
static void keep_loaded(void)
{
    HMODULE self;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                       (LPCWSTR)(void *)end_without_teardown, &self);
}

/* ---- Exports ----------------------------------------------------------------------------- */

isc_status WINAPI isc_service_attach(isc_status *status, unsigned short name_len, const char *name,
                                     svc_handle *handle, unsigned short spb_len, const char *spb)
{
    if (!fb_ready())
        return unavailable(status);
    isc_status rc = fb.attach(status, name_len, name, handle, spb_len, spb);
    /* After every attach: the engine is loaded by the first one that reaches it, and the
     * handler must come after the engine's own exit handlers. */
    keep_loaded();
    on_exit(end_without_teardown, NULL);
    if (rc == 0 && attach_wants_utf8((const unsigned char *)spb, spb_len))
        set_utf8(*handle, 1);
    return rc;
}

isc_status WINAPI isc_service_start(isc_status *status, svc_handle *handle, resv_handle *reserved,
                                    unsigned short spb_len, const char *spb)
{
    if (!fb_ready())
        return unavailable(status);
    size_t n = 0;
    unsigned char *unix_spb = translate_request((const unsigned char *)spb, spb_len,
                                                handle && is_utf8(*handle), &n);
    if (!unix_spb)
        return fb.start(status, handle, reserved, spb_len, spb);
    isc_status rc = fb.start(status, handle, reserved, (unsigned short)n, (const char *)unix_spb);
    free(unix_spb);
    return rc;
}

isc_status WINAPI isc_service_query(isc_status *status, svc_handle *handle, resv_handle *reserved,
                                    unsigned short send_len, const char *send,
                                    unsigned short recv_len, const char *recv,
                                    unsigned short buf_len, char *buf)
{
    if (!fb_ready())
        return unavailable(status);
    return fb.query(status, handle, reserved, send_len, send, recv_len, recv, buf_len, buf);
}

isc_status WINAPI isc_service_detach(isc_status *status, svc_handle *handle)
{
    if (!fb_ready())
        return unavailable(status);
    svc_handle h = handle ? *handle : 0;
    isc_status rc = fb.detach(status, handle);
    if (rc == 0)
        set_utf8(h, 0);
    return rc;
}

/* A database's name: a Windows path, alone or after the server's "host[/port]:", in the ANSI code
 * page (or UTF-8 with isc_dpb_utf8_filename, 77, which the program does not send). */
isc_status WINAPI isc_attach_database(isc_status *status, short name_len, const char *name, db_handle *handle,
                                      short dpb_len, const char *dpb)
{
    if (!sql_ready())
        return unavailable(status);
    size_t n = name_len > 0 ? (size_t)name_len : strlen(name);
    size_t path_at = 0;
    /* "host:" before a path, unless the colon is the drive's. */
    const char *colon = memchr(name, ':', n);
    if (colon && colon - name > 1)
        path_at = (size_t)(colon - name) + 1;
    char *unix_path = to_unix((const unsigned char *)name + path_at, n - path_at, 0);
    isc_status rc;
    if (!unix_path)
        rc = fb.attach_db(status, (short)n, name, handle, dpb_len, dpb);
    else
    {
        size_t un = strlen(unix_path);
        char *full = malloc(path_at + un + 1);
        if (!full)
        {
            free(unix_path);
            return unavailable(status);
        }
        memcpy(full, name, path_at);
        memcpy(full + path_at, unix_path, un + 1);
        rc = fb.attach_db(status, (short)(path_at + un), full, handle, dpb_len, dpb);
        free(full);
        free(unix_path);
    }
    keep_loaded();
    on_exit(end_without_teardown, NULL);
    return rc;
}

isc_status WINAPI isc_detach_database(isc_status *status, db_handle *handle)
{
    return sql_ready() ? fb.detach_db(status, handle) : unavailable(status);
}

isc_status WINAPI isc_dsql_execute_immediate(isc_status *status, db_handle *db, db_handle *tr, unsigned short len,
                                             const char *sql, unsigned short dialect, const void *da)
{
    return sql_ready() ? fb.exec_immediate(status, db, tr, len, sql, dialect, da) : unavailable(status);
}

isc_status WINAPI isc_dsql_allocate_statement(isc_status *status, db_handle *db, db_handle *stmt)
{
    return sql_ready() ? fb.allocate(status, db, stmt) : unavailable(status);
}

isc_status WINAPI isc_dsql_prepare(isc_status *status, db_handle *tr, db_handle *stmt, unsigned short len,
                                   const char *sql, unsigned short dialect, void *da)
{
    return sql_ready() ? fb.prepare(status, tr, stmt, len, sql, dialect, da) : unavailable(status);
}

isc_status WINAPI isc_dsql_describe(isc_status *status, db_handle *stmt, unsigned short version, void *da)
{
    return sql_ready() ? fb.describe(status, stmt, version, da) : unavailable(status);
}

isc_status WINAPI isc_dsql_execute(isc_status *status, db_handle *tr, db_handle *stmt, unsigned short version,
                                   const void *da)
{
    return sql_ready() ? fb.execute(status, tr, stmt, version, da) : unavailable(status);
}

isc_status WINAPI isc_dsql_fetch(isc_status *status, db_handle *stmt, unsigned short version, const void *da)
{
    return sql_ready() ? fb.fetch(status, stmt, version, da) : unavailable(status);
}

isc_status WINAPI isc_dsql_free_statement(isc_status *status, db_handle *stmt, unsigned short option)
{
    return sql_ready() ? fb.free_statement(status, stmt, option) : unavailable(status);
}

isc_status WINAPI isc_commit_transaction(isc_status *status, db_handle *tr)
{
    return sql_ready() ? fb.commit(status, tr) : unavailable(status);
}

isc_status WINAPI isc_rollback_transaction(isc_status *status, db_handle *tr)
{
    return sql_ready() ? fb.rollback(status, tr) : unavailable(status);
}

/* Windows' client library writes its messages in the ANSI code page; this machine's writes UTF-8.
 * A character the code page lacks becomes '?', as there. */
int WINAPI fb_interpret(char *buf, unsigned int size, const isc_status **vector)
{
    if (!fb_ready())
        return 0;
    int n = fb.interpret(buf, size, vector);
    if (n <= 0 || GetACP() == CP_UTF8)
        return n;
    int wn = MultiByteToWideChar(CP_UTF8, 0, buf, n, NULL, 0);
    WCHAR *w = wn > 0 ? malloc((size_t)wn * sizeof(WCHAR)) : NULL;
    if (!w)
        return n;
    MultiByteToWideChar(CP_UTF8, 0, buf, n, w, wn);
    int an = WideCharToMultiByte(CP_ACP, 0, w, wn, buf, (int)size - 1, NULL, NULL);
    free(w);
    if (an <= 0)
        return n;
    buf[an] = 0;
    return an;
}

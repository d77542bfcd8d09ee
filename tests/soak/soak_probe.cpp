// kova-soak-probe: what the soak test measures on the Windows side, printed as one line of JSON.
//   counts           the running saver (the top-level window of class "KOVA.vnt"): its process's
//                    GDI and USER objects as GetGuiResources reports them, its GDI objects counted
//                    in the process's own GDI handle table, its windows, handles and memory
//   post-close N     posts N close requests to the saver window at once
//   census           every process and every window of class "KOVA.vnt" (also child windows),
//                    and the handles of all processes
//   set-cursor X Y   puts Windows' cursor at (X, Y)
//   self-test        GDI counts of this process before and after making ten brushes
#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char SAVER_CLASS[] = "KOVA.vnt";
// Where a 32-bit process's PEB keeps the address of its GDI handle table.
const DWORD PEB_GDI_TABLE_OFFSET = 0x94;
const DWORD GDI_TABLE_ENTRIES = 0x10000;

// One entry of the GDI handle table, as the system lays it out for 32-bit processes.
struct GDI_ENTRY {
    unsigned long long object;
    DWORD owner;
    WORD unique;
    BYTE type;
    BYTE flags;
    unsigned long long userPointer;
};
static_assert(sizeof(GDI_ENTRY) == 24, "GDI_ENTRY must match the system's table");

struct BASIC_INFORMATION {
    LONG exitStatus;
    void* pebBaseAddress;
    ULONG_PTR affinityMask;
    LONG basePriority;
    ULONG_PTR uniqueProcessId;
    ULONG_PTR inheritedFromUniqueProcessId;
};

typedef LONG(WINAPI* QUERY_PROCESS)(HANDLE, int, void*, ULONG, ULONG*);

// The process's GDI objects in use, stock objects left out; -1 when the table cannot be read.
long CountGdiTable(HANDLE process)
{
    QUERY_PROCESS query = reinterpret_cast<QUERY_PROCESS>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"),
                                               "NtQueryInformationProcess")));
    if (!query)
        return -1;
    BASIC_INFORMATION basic = {};
    if (query(process, 0, &basic, sizeof basic, nullptr) != 0 || !basic.pebBaseAddress)
        return -1;
    DWORD table = 0;
    SIZE_T got = 0;
    if (!ReadProcessMemory(process, static_cast<char*>(basic.pebBaseAddress) + PEB_GDI_TABLE_OFFSET,
                           &table, sizeof table, &got) || got != sizeof table || table == 0)
        return -1;
    static GDI_ENTRY entries[GDI_TABLE_ENTRIES];
    if (!ReadProcessMemory(process, reinterpret_cast<void*>(static_cast<ULONG_PTR>(table)),
                           entries, sizeof entries, &got) || got != sizeof entries)
        return -1;
    long count = 0;
    for (DWORD i = 0; i < GDI_TABLE_ENTRIES; ++i) {
        // The top bit of the extended type marks a stock object, shared by every process.
        if (entries[i].type != 0 && !(entries[i].unique & 0x80))
            ++count;
    }
    return count;
}

// One entry of the system's handle list (SystemHandleInformation), 32-bit layout.
struct HANDLE_ENTRY {
    ULONG ownerPid;
    BYTE objectType;
    BYTE flags;
    USHORT value;
    void* object;
    ULONG access;
};

typedef LONG(WINAPI* QUERY_SYSTEM)(int, void*, ULONG, ULONG*);

// The process's handles as the system lists them (every process's for pid 0); -1 when the list
// cannot be had. (Wine answers GetProcessHandleCount for another process with 0.)
long CountHandles(DWORD pid)
{
    QUERY_SYSTEM query = reinterpret_cast<QUERY_SYSTEM>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
    if (!query)
        return -1;
    const LONG LENGTH_MISMATCH = static_cast<LONG>(0xC0000004);
    ULONG size = 1 << 16;
    for (int attempt = 0; attempt < 16; ++attempt, size *= 2) {
        char* buffer = static_cast<char*>(std::malloc(size));
        ULONG needed = 0;
        LONG status = query(16, buffer, size, &needed);
        if (status == 0) {
            ULONG entries = *reinterpret_cast<ULONG*>(buffer);
            const HANDLE_ENTRY* entry =
                reinterpret_cast<const HANDLE_ENTRY*>(buffer + sizeof(ULONG_PTR));
            long count = 0;
            for (ULONG i = 0; i < entries; ++i)
                count += pid == 0 || entry[i].ownerPid == pid;
            std::free(buffer);
            return count;
        }
        std::free(buffer);
        if (status != LENGTH_MISMATCH)
            return -1;
    }
    return -1;
}

struct WINDOW_COUNT {
    DWORD pid;
    long windows;
    const char* className;
};

BOOL CALLBACK CountChild(HWND hwnd, LPARAM param)
{
    WINDOW_COUNT* count = reinterpret_cast<WINDOW_COUNT*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    char className[64] = "";
    GetClassNameA(hwnd, className, sizeof className);
    if ((count->pid && pid == count->pid) ||
        (count->className && std::strcmp(className, count->className) == 0))
        ++count->windows;
    return TRUE;
}

BOOL CALLBACK CountTopLevel(HWND hwnd, LPARAM param)
{
    CountChild(hwnd, param);
    // Enumerates every descendant, not only the direct children.
    EnumChildWindows(hwnd, CountChild, param);
    return TRUE;
}

long CountWindows(DWORD pid, const char* className)
{
    WINDOW_COUNT count = {pid, 0, className};
    EnumWindows(CountTopLevel, reinterpret_cast<LPARAM>(&count));
    // Message-only windows are not top-level windows.
    HWND message = nullptr;
    while ((message = FindWindowExA(HWND_MESSAGE, message, nullptr, nullptr)) != nullptr)
        CountTopLevel(message, reinterpret_cast<LPARAM>(&count));
    return count.windows;
}

int Counts()
{
    HWND saver = FindWindowA(SAVER_CLASS, nullptr);
    if (!saver) {
        std::printf("{\"found\": false}\n");
        return 0;
    }
    DWORD pid = 0;
    GetWindowThreadProcessId(saver, &pid);
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
    if (!process) {
        std::printf("{\"found\": true, \"pid\": %lu, \"open\": false}\n",
                    static_cast<unsigned long>(pid));
        return 0;
    }
    SetLastError(0);
    DWORD gdi = GetGuiResources(process, GR_GDIOBJECTS);
    DWORD gdiError = GetLastError();
    DWORD user = GetGuiResources(process, GR_USEROBJECTS);
    DWORD handles = 0;
    GetProcessHandleCount(process, &handles);
    PROCESS_MEMORY_COUNTERS memory = {};
    memory.cb = sizeof memory;
    GetProcessMemoryInfo(process, &memory, sizeof memory);
    std::printf("{\"found\": true, \"pid\": %lu, \"hwnd\": %lu, \"gdi_api\": %lu, "
                "\"gdi_api_error\": %lu, \"user_api\": %lu, \"gdi_table\": %ld, \"windows\": %ld, "
                "\"handles_api\": %lu, \"handles\": %ld, \"working_set\": %lu, \"private\": %lu}\n",
                static_cast<unsigned long>(pid),
                static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(saver)),
                static_cast<unsigned long>(gdi), static_cast<unsigned long>(gdiError),
                static_cast<unsigned long>(user), CountGdiTable(process),
                CountWindows(pid, nullptr),
                static_cast<unsigned long>(handles), CountHandles(pid),
                static_cast<unsigned long>(memory.WorkingSetSize),
                static_cast<unsigned long>(memory.PagefileUsage));
    CloseHandle(process);
    return 0;
}

int PostClose(int requests)
{
    HWND saver = FindWindowA(SAVER_CLASS, nullptr);
    int posted = 0;
    for (int i = 0; saver && i < requests; ++i)
        posted += PostMessageA(saver, WM_CLOSE, 0, 0) ? 1 : 0;
    std::printf("{\"posted\": %d}\n", posted);
    return saver ? 0 : 1;
}

int Census()
{
    std::string names;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more;
         more = Process32Next(snapshot, &entry)) {
        if (!names.empty())
            names += ", ";
        names += "\"";
        for (const char* c = entry.szExeFile; *c; ++c)
            if (*c != '"' && *c != '\\')
                names += *c;
        names += "\"";
    }
    CloseHandle(snapshot);
    std::printf("{\"processes\": [%s], \"saver_windows\": %ld, \"handles_total\": %ld}\n",
                names.c_str(), CountWindows(0, SAVER_CLASS), CountHandles(0));
    return 0;
}

int SelfTest()
{
    HANDLE self = GetCurrentProcess();
    long before = CountGdiTable(self);
    DWORD apiBefore = GetGuiResources(self, GR_GDIOBJECTS);
    HBRUSH brushes[10];
    for (int i = 0; i < 10; ++i)
        brushes[i] = CreateSolidBrush(RGB(i, 0, 0));
    long after = CountGdiTable(self);
    DWORD apiAfter = GetGuiResources(self, GR_GDIOBJECTS);
    for (int i = 0; i < 10; ++i)
        DeleteObject(brushes[i]);
    HANDLE events[5];
    long handlesBefore = CountHandles(GetCurrentProcessId());
    for (int i = 0; i < 5; ++i)
        events[i] = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    long handlesAfter = CountHandles(GetCurrentProcessId());
    for (int i = 0; i < 5; ++i)
        CloseHandle(events[i]);
    std::printf("{\"table_before\": %ld, \"table_after\": %ld, \"table_freed\": %ld, "
                "\"api_before\": %lu, \"api_after\": %lu, \"handles_before\": %ld, "
                "\"handles_after\": %ld}\n",
                before, after, CountGdiTable(self), static_cast<unsigned long>(apiBefore),
                static_cast<unsigned long>(apiAfter), handlesBefore, handlesAfter);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "counts") == 0)
        return Counts();
    if (argc == 3 && std::strcmp(argv[1], "post-close") == 0)
        return PostClose(std::atoi(argv[2]));
    if (argc == 2 && std::strcmp(argv[1], "census") == 0)
        return Census();
    if (argc == 4 && std::strcmp(argv[1], "set-cursor") == 0) {
        BOOL set = SetCursorPos(std::atoi(argv[2]), std::atoi(argv[3]));
        std::printf("{\"set\": %s}\n", set ? "true" : "false");
        return set ? 0 : 1;
    }
    if (argc == 2 && std::strcmp(argv[1], "self-test") == 0)
        return SelfTest();
    std::fprintf(stderr, "usage: kova-soak-probe counts | post-close N | census | set-cursor X Y | "
                         "self-test\n");
    return 2;
}

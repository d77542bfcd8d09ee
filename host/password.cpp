// The screen-saver password belongs to the operating system: its desktop settings say whether one
// is in force, and two of its libraries hold the dialogs that check and change it.
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "host/host.h"

int g_verifyDepth;

// "パスワードを確認できません" (the password cannot be verified), code page 932.
static const char VERIFY_FAILED_TEXT[] =
    "\x83\x70\x83\x58\x83\x8f\x81\x5b\x83\x68\x82\xf0\x8a\x6d\x94\x46\x82\xc5\x82\xab\x82\xdc"
    "\x82\xb9\x82\xf1";
// "設定値取得エラー" (error reading the setting), code page 932.
static const char VERIFY_FAILED_CAPTION[] =
    "\x90\xdd\x92\xe8\x92\x6c\x8e\xe6\x93\xbe\x83\x47\x83\x89\x81\x5b";
// "MPR.DLLが見つかりません" (MPR.DLL cannot be found), code page 932.
static const char MPR_MISSING_TEXT[] =
    "MPR.DLL\x82\xaa\x8c\xa9\x82\xc2\x82\xa9\x82\xe8\x82\xdc\x82\xb9\x82\xf1";

// The longest setting read, in bytes: a text of a number has room for many digits. A longer
// value cannot be read, which means no password, as for a number longer than 4 bytes.
static const DWORD SETTING_MAX_BYTES = 32;

typedef BOOL(WINAPI* VERIFY_SCREEN_SAVE_PWD)(HWND);
typedef DWORD(WINAPI* PWD_CHANGE_PASSWORD)(LPCSTR, HWND, DWORD, DWORD);

// Loads a library of the system from the system directory and nowhere else: a file of the same
// name in the current or the program's folder must never run with the user's password dialog.
// A path that does not fit counts as a library that cannot be loaded.
static HMODULE LoadSystemLibrary(const char* name)
{
    char path[MAX_PATH];
    UINT directoryLength = GetSystemDirectoryA(path, MAX_PATH);
    size_t nameLength = std::strlen(name);
    if (directoryLength == 0 || directoryLength + 1 + nameLength >= MAX_PATH)
        return NULL;
    path[directoryLength] = '\\';
    std::memcpy(path + directoryLength + 1, name, nameLength + 1);
    return LoadLibraryA(path);
}

// Owned by the saver window, so that it stands above that topmost window instead of behind it,
// unseen, holding the keyboard.
static void ShowVerifyFailed(HWND saver)
{
    MessageBoxA(saver, VERIFY_FAILED_TEXT, VERIFY_FAILED_CAPTION, MB_OK);
}

// Returns 1 when the setting is read and nonzero, 0 when it is absent, unreadable or 0, and -1
// when the key cannot be opened. A text stands for the decimal number it spells (none is 0), so
// "0" is no password; any other value is up to 4 bytes of an integer.
static int PasswordInForce()
{
    HKEY key;
    DWORD disposition;
    char noClass[] = "";
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\desktop", 0, noClass,
                        REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, NULL, &key,
                        &disposition) != ERROR_SUCCESS)
        return -1;
    // One byte more than the query may fill, for the end of a text stored without one.
    char data[SETTING_MAX_BYTES + 1] = {};
    DWORD type = REG_NONE;
    DWORD size = SETTING_MAX_BYTES;
    LONG status = RegQueryValueExA(key, "ScreenSaveUsePassword", NULL, &type,
                                   reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS)
        return 0;
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
        data[size] = '\0';
        // strtol, unlike atol, gives a nonzero number for digits beyond its range.
        return std::strtol(data, NULL, 10) != 0 ? 1 : 0;
    }
    if (size > sizeof(DWORD))
        return 0;
    DWORD value = 0;
    std::memcpy(&value, data, size);
    return value != 0 ? 1 : 0;
}

// The system's dialog decides; 0 when the user passed it.
static int AskSystemDialog(HWND hwnd)
{
    HMODULE library = LoadSystemLibrary("PASSWORD.CPL");
    if (library == NULL) {
        ShowVerifyFailed(hwnd);
        return 1;
    }
    VERIFY_SCREEN_SAVE_PWD verify = reinterpret_cast<VERIFY_SCREEN_SAVE_PWD>(
        reinterpret_cast<void*>(GetProcAddress(library, "VerifyScreenSavePwd")));
    if (verify == NULL) {
        ShowVerifyFailed(hwnd);
        FreeLibrary(library);
        return 1;
    }
    BOOL passed = verify(hwnd);
    FreeLibrary(library);
    return passed ? 0 : 1;
}

static int VerifyOnce(HWND hwnd)
{
    int inForce = PasswordInForce();
    if (inForce < 0) {
        ShowVerifyFailed(hwnd);
        return 1;
    }
    if (inForce == 0)
        return 0;
    return AskSystemDialog(hwnd);
}

int VerifyPassword(HWND hwnd)
{
    // The dialog's own message loop brings queued close requests back here; the open dialog
    // stays the one that decides.
    if (++g_verifyDepth != 1) {
        --g_verifyDepth;
        return 1;
    }
    int result = VerifyOnce(hwnd);
    --g_verifyDepth;
    return result;
}

void ChangePassword(HWND hwndOwner)
{
    HMODULE library = LoadSystemLibrary("MPR.DLL");
    if (library == NULL) {
        MessageBoxA(NULL, MPR_MISSING_TEXT, "BOMB", MB_OK);
        return;
    }
    PWD_CHANGE_PASSWORD change = reinterpret_cast<PWD_CHANGE_PASSWORD>(
        reinterpret_cast<void*>(GetProcAddress(library, "PwdChangePasswordA")));
    if (change != NULL)
        change("SCRSAVE", hwndOwner, 0, 0);
    FreeLibrary(library);
}

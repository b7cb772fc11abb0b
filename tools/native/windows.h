#pragma once
// Native stand-in for the platform header, for the Linux builds of the units
// the programs share (the packer's script checker and the fuzz targets): the
// types, constants and declarations their headers and parsing code name. It
// implements nothing; what a native path calls is defined by the packer's
// native_ini_support.cpp or by the fuzz targets, and the rest is dropped by
// the linker (--gc-sections).
#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using LONG = std::int32_t;
using BOOL = int;
using LCID = DWORD;
using LCTYPE = DWORD;
using REGSAM = DWORD;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using TCHAR = char;
using WCHAR = wchar_t;
using HANDLE = void*;
struct HKEY__;
using HKEY = HKEY__*;
struct HWND__;
using HWND = HWND__*;
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;
struct HFONT__;
using HFONT = HFONT__*;
struct HDC__;
using HDC = HDC__*;
using HGDIOBJ = void*;
using COLORREF = DWORD;
struct RECT {
    LONG left, top, right, bottom;
};
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
struct WIN32_FIND_DATA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime, ftLastAccessTime, ftLastWriteTime;
    DWORD nFileSizeHigh, nFileSizeLow, dwReserved0, dwReserved1;
    TCHAR cFileName[260];
    TCHAR cAlternateFileName[14];
};

#define TEXT(s) s
#define WINAPI
#define CALLBACK
#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(std::uintptr_t(0x80000000)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(std::uintptr_t(0x80000001)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(std::uintptr_t(0x80000002)))
#define KEY_ALL_ACCESS 0xF003F
#define KEY_READ 0x20019
#define MB_OK 0x0
#define IDOK 1
#define IDCANCEL 2
#define LOCALE_USER_DEFAULT 0x400
#define LOCALE_SDECIMAL 0xE
#define NORM_IGNORECASE 0x1
#define CSTR_EQUAL 2
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(std::intptr_t(-1)))

int WideCharToMultiByte(UINT, DWORD, const wchar_t*, int, char*, int, const char*, BOOL*);
int MultiByteToWideChar(UINT, DWORD, const char*, int, wchar_t*, int);
int CompareString(LCID, DWORD, const char*, int, const char*, int);
int GetLocaleInfo(LCID, LCTYPE, char*, int);
char* GetCommandLine();
HWND GetActiveWindow();
int lstrlen(const char*);

// The file calls of the file stream, for the native script checker
// (tools/pack/native_ini_support.cpp implements them over POSIX files).
union LARGE_INTEGER {
    std::int64_t QuadPart;
};
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x1
#define FILE_SHARE_WRITE 0x2
#define OPEN_EXISTING 3
#define CREATE_ALWAYS 2
#define FILE_ATTRIBUTE_NORMAL 0x80
#define FILE_CURRENT 1
#define SEM_FAILCRITICALERRORS 0x1
#define ERROR_DISK_FULL 112
#define ERROR_HANDLE_DISK_FULL 39
#define ERROR_WRITE_PROTECT 19
HANDLE CreateFileA(const char*, DWORD, DWORD, void*, DWORD, DWORD, HANDLE);
BOOL ReadFile(HANDLE, void*, DWORD, DWORD*, void*);
BOOL WriteFile(HANDLE, const void*, DWORD, DWORD*, void*);
BOOL CloseHandle(HANDLE);
BOOL SetFilePointerEx(HANDLE, LARGE_INTEGER, LARGE_INTEGER*, DWORD);
BOOL GetFileSizeEx(HANDLE, LARGE_INTEGER*);
DWORD GetLastError();
UINT SetErrorMode(UINT);

#pragma once
// Owners that give back what a scope took on every path out of it, also when
// an error unwinds: an action, a lock, a handle, a registry key, a COM interface.
#include <windows.h>

#include <utility>

// Runs the action when the scope ends: TScopeExit restore{[&] { ... }};
template <typename TAction>
class TScopeExit {
public:
    explicit TScopeExit(TAction action) : action_(std::move(action)) {}
    ~TScopeExit() { action_(); }
    TScopeExit(const TScopeExit&) = delete;
    TScopeExit& operator=(const TScopeExit&) = delete;

private:
    TAction action_;
};

// Holds a critical section for the scope.
class TScopedLock {
public:
    explicit TScopedLock(CRITICAL_SECTION& section) : section_(section) { EnterCriticalSection(&section_); }
    ~TScopedLock() { LeaveCriticalSection(&section_); }
    TScopedLock(const TScopedLock&) = delete;
    TScopedLock& operator=(const TScopedLock&) = delete;

private:
    CRITICAL_SECTION& section_;
};

// Owns a handle and gives it back. TKind names the handle's type (THandle),
// the value that holds none (None) and the call that gives it back (Close).
template <class TKind>
class THandleOwner {
public:
    using THandle = typename TKind::THandle;

    explicit THandleOwner(THandle handle = TKind::None()) : handle_(handle) {}
    ~THandleOwner() { Close(); }
    THandleOwner(const THandleOwner&) = delete;
    THandleOwner& operator=(const THandleOwner&) = delete;
    THandleOwner(THandleOwner&& other) noexcept : handle_(std::exchange(other.handle_, TKind::None())) {}
    THandleOwner& operator=(THandleOwner&& other) noexcept {
        if (this != &other) Reset(std::exchange(other.handle_, TKind::None()));
        return *this;
    }

    bool Valid() const { return handle_ != TKind::None(); }
    THandle Get() const { return handle_; }
    // Closes the handle held so far and takes this one.
    void Reset(THandle handle) {
        Close();
        handle_ = handle;
    }
    void Close() {
        if (Valid()) TKind::Close(std::exchange(handle_, TKind::None()));
    }

private:
    THandle handle_;
};

// Kernel handles (tokens, processes, threads, events); the calls that open
// files return INVALID_HANDLE_VALUE on failure, the others null.
struct TKernelHandleKind {
    using THandle = HANDLE;
    static HANDLE None() { return nullptr; }
    static void Close(HANDLE handle) { CloseHandle(handle); }
};
struct TFileHandleKind : TKernelHandleKind {
    static HANDLE None() { return INVALID_HANDLE_VALUE; }
};
// A directory search of FindFirstFile.
struct TFindHandleKind : TFileHandleKind {
    static void Close(HANDLE handle) { FindClose(handle); }
};
// An opened or created registry key.
struct TRegistryKeyKind {
    using THandle = HKEY;
    static HKEY None() { return nullptr; }
    static void Close(HKEY key) { RegCloseKey(key); }
};
// WinHTTP's handles (HINTERNET: session, connection, request). Closed in
// http_download.cpp, the one unit that opens them, so that no other unit
// reads the WinHTTP header.
struct TInternetHandleKind {
    using THandle = void*;
    static void* None() { return nullptr; }
    static void Close(void* handle);
};

using TFileHandle = THandleOwner<TFileHandleKind>;
using TKernelHandle = THandleOwner<TKernelHandleKind>;
using TFindHandle = THandleOwner<TFindHandleKind>;
using TRegistryKey = THandleOwner<TRegistryKeyKind>;
using TInternetHandle = THandleOwner<TInternetHandleKind>;

// Owns a COM interface and releases it.
template <class TInterface>
class TComPtr {
public:
    TComPtr() = default;
    ~TComPtr() { Release(); }
    TComPtr(const TComPtr&) = delete;
    TComPtr& operator=(const TComPtr&) = delete;

    TInterface* operator->() const { return pointer_; }
    TInterface* Get() const { return pointer_; }
    // Where a creating or querying call writes the interface; the one held so far is released.
    void** Receive() {
        Release();
        return reinterpret_cast<void**>(&pointer_);
    }

private:
    void Release() {
        if (pointer_) std::exchange(pointer_, nullptr)->Release();
    }

    TInterface* pointer_ = nullptr;
};

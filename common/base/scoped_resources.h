#pragma once
// Owners that give back what a scope took on every path out of it, also when
// an error unwinds: an action, a lock, a handle, a COM interface.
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

// Owns a kernel handle and closes it. None gives the value that holds no
// handle: the calls that open files return INVALID_HANDLE_VALUE on failure,
// the others (tokens, processes, events) null.
template <HANDLE (*None)()>
class THandleOwner {
public:
    explicit THandleOwner(HANDLE handle = None()) : handle_(handle) {}
    ~THandleOwner() { Close(); }
    THandleOwner(const THandleOwner&) = delete;
    THandleOwner& operator=(const THandleOwner&) = delete;
    THandleOwner(THandleOwner&& other) noexcept : handle_(std::exchange(other.handle_, None())) {}
    THandleOwner& operator=(THandleOwner&& other) noexcept {
        if (this != &other) Reset(std::exchange(other.handle_, None()));
        return *this;
    }

    bool Valid() const { return handle_ != None(); }
    HANDLE Get() const { return handle_; }
    // Closes the handle held so far and takes this one.
    void Reset(HANDLE handle) {
        Close();
        handle_ = handle;
    }
    void Close() {
        if (Valid()) CloseHandle(std::exchange(handle_, None()));
    }

private:
    HANDLE handle_;
};

inline HANDLE NoFileHandle() { return INVALID_HANDLE_VALUE; }
inline HANDLE NoHandle() { return nullptr; }

using TFileHandle = THandleOwner<NoFileHandle>;
using TKernelHandle = THandleOwner<NoHandle>;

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

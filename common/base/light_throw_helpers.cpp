// Linked into the shipped programs in place of the C++ runtime's throw
// helpers, which the containers and strings call on misuse (a position past
// the end, a length beyond the maximum). The runtime's versions raise
// std::logic_error and kin, whose copy-on-write text links a second string
// implementation (about 40 KB); these raise the same kind of failure without
// it. Every helper of that runtime unit is defined here: one left out would
// bring the unit back and clash with the rest.
#include <cstdarg>
#include <cstddef>
#include <exception>
#include <new>
#include <typeinfo>

namespace {

// A program fault, not a user's error: its text is the runtime's own, cut at
// the length of a message box line.
class RuntimeFault : public std::exception {
public:
    explicit RuntimeFault(const char* text) { Append(text); }
    // The runtime's formats use %s, %zu and %% only.
    RuntimeFault(const char* format, va_list arguments) {
        for (const char* p = format; *p; ++p) {
            if (p[0] == '%' && p[1] == 's') {
                Append(va_arg(arguments, const char*));
                ++p;
            } else if (p[0] == '%' && p[1] == 'z' && p[2] == 'u') {
                AppendNumber(va_arg(arguments, std::size_t));
                p += 2;
            } else if (p[0] == '%' && p[1] == '%') {
                AppendChar('%');
                ++p;
            } else {
                AppendChar(*p);
            }
        }
    }
    const char* what() const noexcept override { return text_; }

private:
    void AppendChar(char c) {
        if (length_ + 1 < sizeof text_) text_[length_++] = c;
    }
    void Append(const char* text) {
        while (text && *text) AppendChar(*text++);
    }
    void AppendNumber(std::size_t value) {
        char digits[24];
        int n = 0;
        do digits[n++] = char('0' + value % 10);
        while (value /= 10);
        while (n > 0) AppendChar(digits[--n]);
    }

    char text_[256] = {};
    std::size_t length_ = 0;
};

}  // namespace

namespace std {

void __throw_bad_alloc() { throw bad_alloc(); }
void __throw_bad_array_new_length() { throw bad_array_new_length(); }
void __throw_bad_cast() { throw bad_cast(); }
void __throw_bad_typeid() { throw bad_typeid(); }
void __throw_bad_exception() { throw bad_exception(); }
void __throw_logic_error(const char* text) { throw RuntimeFault(text); }
void __throw_domain_error(const char* text) { throw RuntimeFault(text); }
void __throw_invalid_argument(const char* text) { throw RuntimeFault(text); }
void __throw_length_error(const char* text) { throw RuntimeFault(text); }
void __throw_out_of_range(const char* text) { throw RuntimeFault(text); }
void __throw_out_of_range_fmt(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const RuntimeFault fault(format, arguments);
    va_end(arguments);
    throw fault;
}
void __throw_runtime_error(const char* text) { throw RuntimeFault(text); }
void __throw_range_error(const char* text) { throw RuntimeFault(text); }
void __throw_overflow_error(const char* text) { throw RuntimeFault(text); }
void __throw_underflow_error(const char* text) { throw RuntimeFault(text); }

}  // namespace std

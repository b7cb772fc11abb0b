// Linked as the shipped programs are (with their light throw helpers), it
// misuses the containers as a program fault would. Exit code 0 when every
// misuse raised an exception of the expected kind, with the runtime's text,
// that the programs' handlers catch; otherwise the number of the first case
// that did not.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

struct Misuse {
    std::function<void()> Action;
    const char* TextPart;  // nullptr: a std::bad_alloc is expected
};

volatile std::size_t huge = std::size_t(PTRDIFF_MAX) / sizeof(int) + 1;

}  // namespace

int main() {
    const std::vector<Misuse> misuses = {
        {[] { (void)std::string("ab").substr(5); },
         "basic_string::substr: __pos (which is 5) > this->size() (which is 2)"},
        {[] { (void)std::vector<int>().at(1); }, "vector::_M_range_check"},
        {[] { std::string().reserve(std::string().max_size() + 1); }, "basic_string::_M_create"},
        {[] { std::vector<char>().reserve(std::vector<char>().max_size() + 1); }, "vector::reserve"},
        {[] { (void)std::allocator<int>().allocate(huge); }, nullptr},
    };
    for (std::size_t i = 0; i < misuses.size(); ++i) {
        const Misuse& misuse = misuses[i];
        bool caught = false;
        try {
            misuse.Action();
        } catch (const std::bad_alloc&) {
            caught = misuse.TextPart == nullptr;
        } catch (const std::exception& error) {
            caught = misuse.TextPart && std::strstr(error.what(), misuse.TextPart);
        }
        if (!caught) return int(i) + 1;
    }
    return 0;
}

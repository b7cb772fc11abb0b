// Linked into the shipped programs in place of the C++ runtime's verbose
// terminate handler. That one names the uncaught exception on stderr, which a
// window program does not have, and brings the whole symbol demangler (45 KB)
// along; this one ends the program the same way without it.
#include <cstdlib>

namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx

// The C++ runtime's default terminate handler prints the type of an escaped exception to
// the console, which links its whole name demangler (a third of the program's own size).
// A program with no console has nowhere to print it: this definition takes the place of
// the runtime's, and the demangler stays out of the link. No exception is meant to escape:
// RunTransfer catches every failure message.
#include <cstdlib>

namespace __gnu_cxx {
void __verbose_terminate_handler()
{
    std::abort();
}
} // namespace __gnu_cxx

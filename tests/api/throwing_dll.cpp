// A DLL built as the shipped ones are, whose one export throws and catches a
// C++ exception: the first throw of each load sets up the runtime's
// per-thread exception state, which its unload must give back.
#include <stdexcept>

extern "C" __declspec(dllexport) int __stdcall ThrowAndCatch(int value) {
    try {
        if (value >= 0) throw std::runtime_error("thrown inside the DLL");
        return 0;
    } catch (const std::exception&) {
        return 1;
    }
}

#pragma once
// An editor opened in the host's process starts the toolkit, which stays up, as in a host: what it
// keeps is reachable while the test runs, and becomes unreachable only when the libraries' static
// destructors drop their lists at exit. A test that opened one has the leak check made at its end
// instead (ctest runs each case in a process of its own); outside the sanitizer build this does
// nothing.

#if defined(DORVEL_SANITIZE_ADDRESS)
#include <sanitizer/lsan_interface.h>
#endif

namespace quorel::test {

inline void checkLeaksWhileTheToolkitIsUp() {
#if defined(DORVEL_SANITIZE_ADDRESS)
    __lsan_do_leak_check();
#endif
}

}  // namespace quorel::test

#pragma once
// Programs from outside the project (a host's plug-in scanner, a host itself) are not built with
// our sanitizers, so they cannot load the shared objects of a sanitizer build: tests that run one
// against our builds skip there and say why.

#if defined(DORVEL_INSTRUMENTED_BUILD)
#define DORVEL_REQUIRE_UNINSTRUMENTED_BUILD(program)                                                  \
    GTEST_SKIP() << program << " cannot load the plug-in builds of this " DORVEL_INSTRUMENTED_BUILD \
                    " build (it is not instrumented itself)"
#else
#define DORVEL_REQUIRE_UNINSTRUMENTED_BUILD(program) static_cast<void>(0)
#endif

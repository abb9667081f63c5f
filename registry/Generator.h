#pragma once
// Creators: small objects that construct one module class with constructor arguments fixed
// when the type was registered. The built-in factory keeps one per registered type id.
//
// A creator constructs its class with exactly the stored values; parameters the class gives
// defaults (the form a creator without values selects) come from the class's constructor.
// A throwing constructor releases the half-built module (new does) and the exception passes
// unchanged to the caller; the creator stays usable.

#include "core/Dorvel.h"

namespace quorel {

class Generator {
public:
    virtual ~Generator() = default;
    // A new module owned by the caller. Never null: failures end in an exception.
    virtual Dorvel* create() = 0;
};

template <class T>
class Generator0 : public Generator {
public:
    Dorvel* create() override { return new T(); }
};

template <class T, class A1>
class Generator1 : public Generator {
public:
    explicit Generator1(A1 first) : a1(first) {}
    Dorvel* create() override { return new T(a1); }

private:
    A1 a1;
};

template <class T, class A1, class A2>
class Generator2 : public Generator {
public:
    Generator2(A1 first, A2 second) : a1(first), a2(second) {}
    Dorvel* create() override { return new T(a1, a2); }

private:
    A1 a1;
    A2 a2;
};

template <class T, class A1, class A2, class A3>
class Generator3 : public Generator {
public:
    Generator3(A1 first, A2 second, A3 third) : a1(first), a2(second), a3(third) {}
    Dorvel* create() override { return new T(a1, a2, a3); }

private:
    A1 a1;
    A2 a2;
    A3 a3;
};

}  // namespace quorel

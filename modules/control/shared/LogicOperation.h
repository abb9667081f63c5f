#pragma once
// The truth table of the binary logic operators, shared by the block, one-sample and discrete
// forms so that all three give the same answer for the same operands.

#include <cstdint>

namespace quorel::logicop {

enum Operator : int32_t {
    opLess = 0,
    opLessOrEqual = 1,
    opGreater = 2,
    opGreaterOrEqual = 3,
    opEqual = 4,
    opDifferent = 5,
    opAnd = 6,
    opOr = 7,
    opXor = 8,
    opNand = 9,
    opNor = 10,
    opXnor = 11,
    operatorCount = 12,
};

// A NaN operand fails every ordered comparison and counts as true (it is not 0), so every
// operator still answers 0.0 or 1.0 for it.
inline bool holds(int32_t op, double u, double v) {
    const bool a = u != 0.0;
    const bool b = v != 0.0;
    switch (op) {
        case opLess: return u < v;
        case opLessOrEqual: return u <= v;
        case opGreater: return u > v;
        case opGreaterOrEqual: return u >= v;
        case opEqual: return u == v;
        case opDifferent: return u != v;
        case opAnd: return a && b;
        case opOr: return a || b;
        // The values themselves are compared once either is true: 1 and 2 differ.
        case opXor: return (a || b) && u != v;
        case opNand: return !a || !b;
        case opNor: return !a && !b;
        case opXnor: return u == v;
        default: return false;
    }
}

inline double apply(int32_t op, double u, double v) { return holds(op, u, v) ? 1.0 : 0.0; }

inline bool isKnown(int32_t op) { return op >= 0 && op < operatorCount; }

}  // namespace quorel::logicop

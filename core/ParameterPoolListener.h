#pragma once
// What the parameter pool tells an open parameter-links window. The window (also a
// name-change listener) registers with ParameterPool::addListener and leaves with
// removeListener before it goes away. Main thread only.

#include <cstdint>

namespace quorel {

class Parameter;
class ParameterSource;

class ParameterPoolListener {
public:
    // The window's two parameter trees: link sources and link targets.
    static constexpr int32_t fromTree = 0;
    static constexpr int32_t toTree = 1;

    virtual ~ParameterPoolListener() = default;

    // Adds the parameter and its module to one tree; the pool calls it for both trees.
    virtual void updateParameterItem(int32_t tree, Parameter* parameter, bool flag) = 0;
    // Adds the row of the link from one parameter to the other.
    virtual void addLinkItem(Parameter* from, Parameter* to) = 0;
    virtual void removeLinkItem(Parameter* from, Parameter* to) = 0;
    // Removes the parameter from both trees and its rows from the links list.
    virtual void removeParameterItems(Parameter* parameter, bool flag) = 0;
    // Removes every parameter of a module, recursing into groups; the module may be null.
    virtual void removeParameterSource(ParameterSource* source) = 0;
};

}  // namespace quorel

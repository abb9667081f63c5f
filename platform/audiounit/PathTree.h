#pragma once
// A small tree whose nodes each carry a path as their context (what the preset scan builds of
// folders and files): children in order, each owned by its parent.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

class PathTree {
public:
    explicit PathTree(std::string path) : context(std::move(path)) {}

    const std::string& path() const { return context; }
    PathTree* parent() const { return up; }
    const std::vector<std::unique_ptr<PathTree>>& children() const { return nodes; }
    bool hasChildren() const { return !nodes.empty(); }

    PathTree* append(std::unique_ptr<PathTree> child) {
        child->up = this;
        nodes.push_back(std::move(child));
        return nodes.back().get();
    }
    // Removes a child (and its subtree); false when it is not one of ours.
    bool remove(PathTree* child) {
        for (auto it = nodes.begin(); it != nodes.end(); ++it)
            if (it->get() == child) {
                nodes.erase(it);
                return true;
            }
        return false;
    }
    // Sorts every level below this node.
    template <class Less>
    void sortAll(Less less) {
        std::stable_sort(nodes.begin(), nodes.end(),
                         [&](const std::unique_ptr<PathTree>& a, const std::unique_ptr<PathTree>& b) { return less(*a, *b); });
        for (auto& child : nodes) child->sortAll(less);
    }

private:
    std::string context;
    PathTree* up = nullptr;
    std::vector<std::unique_ptr<PathTree>> nodes;
};

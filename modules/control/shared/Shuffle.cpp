/*
 * Fisher-Yates shuffle in place: each position takes a random value from those still unplaced.
 */
#include "modules/control/shared/Shuffle.h"

#include <mutex>
#include <random>
#include <utility>

namespace quorel {

void shuffleValues(std::vector<double>& values) {
    static std::mutex lock;
    static std::mt19937 generator;  // default seed 5489, never reseeded
    if (values.size() < 2) return;
    std::lock_guard<std::mutex> held(lock);
    for (size_t i = 0; i + 1 < values.size(); ++i) {
        // With 4 values, i = 1 draws r from 0 to 2, so i + r stops at 3.
        std::uniform_int_distribution<size_t> draw(0, values.size() - 1 - i);
        const size_t r = draw(generator);
        if (r != 0) std::swap(values[i], values[i + r]);
    }
}

}  // namespace quorel

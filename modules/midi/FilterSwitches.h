#pragma once
// The bulk operations of the key-selection filters' check-box panel, on the module's switch
// parameters (ids 0 to keys - 1, the options after them): each switch it changes is set and its
// update fired with the module notified, so mirrors, links, observers and OSC follow. They
// return the ids they changed, for the panel to refresh those check boxes. Main thread.

#include <cstdint>
#include <string>
#include <vector>

namespace quorel {

class Dorvel;

namespace filterswitches {

// "Select all" and "Unselect all": only the keys not already so.
std::vector<int32_t> selectAll(Dorvel& module, uint32_t keys);
std::vector<int32_t> unselectAll(Dorvel& module, uint32_t keys);
// "Inverse selection": every key.
std::vector<int32_t> inverseSelection(Dorvel& module, uint32_t keys);
// "Set Range" confirmed with the entries from and to of rangeEntries (either order): exactly the
// keys between them on. An entry past the last key (an option's) reaches to the last key;
// options never change.
std::vector<int32_t> selectRange(Dorvel& module, uint32_t keys, int32_t from, int32_t to);
// The range dialog's entries and the panel's rows: the switch names, keys then options.
std::vector<std::string> rangeEntries(Dorvel& module, uint32_t keys, uint32_t options);

}  // namespace filterswitches
}  // namespace quorel

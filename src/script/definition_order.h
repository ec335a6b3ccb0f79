#pragma once
#include <vector>

#include "script/workspace_items.h"
#include "script/workspace_plan.h"

namespace tav::script {

// The steps of a script, placeholders included, for the items with what
// they depend on (`deps`, by item) and the components of that graph;
// `keys` give their ages, the oldest smallest. Variables that are held
// (`Item::held`) are assigned while what they evaluate stands in.
std::vector<Step> order_definitions(const std::vector<Item>& items, const std::vector<std::vector<int>>& deps,
                                    int components, const std::vector<int>& keys);

}  // namespace tav::script

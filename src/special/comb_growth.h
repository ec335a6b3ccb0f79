#pragma once

namespace tav::special {

// Whether COMB's product loop for an upper argument below -1, m = n + 1 =
// -a < 0, leaves the double range by its factor `count`, given the
// magnitude of the stored product after factor `done` (from a few thousand
// on). Every factor (m - i) / i has the magnitude 1 + a/i, so the product
// only grows, until the stored product no longer takes up the growth of one
// factor. `count` may be infinite.
bool comb_product_leaves_range(double magnitude, double a, double done, double count);

}  // namespace tav::special

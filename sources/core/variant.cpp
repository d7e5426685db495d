#include "variant.h"

// Listing records keep one of these per numeric field for the whole market.
static_assert(sizeof(Variant) == 10, "Variant must stay free of padding");

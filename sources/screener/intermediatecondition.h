#pragma once

class FilterCondition;

// One compiled condition waiting to be grouped: the condition (owned by the
// list holding the entry until grouping moves it into a ListFilterCondition)
// and its link to the next one.
struct IntermediateCondition
{
    FilterCondition *condition = nullptr;
    // 0 AND, 1 OR.
    int nextOperation = 0;
    // The group of the link to the next condition; below 1 the top level.
    int group = 0;
};

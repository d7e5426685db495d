#pragma once

// Where a sub-window stands in its tab's MDI area, in the units QML passes.
struct SubAreaPositionInfo
{
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};

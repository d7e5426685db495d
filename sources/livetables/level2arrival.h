#pragma once

// One Level II update as the arrival display plots it.
struct Level2Arrival
{
    int size = 0;
    // Arrival time: local time of day in milliseconds plus one day.
    int stamp = 0;
    // Bar height in pixels, at least 1.
    int height = 1;
    // Pixels from the left edge: the arrival's age at 50 pixels a second.
    int x = 0;
    // 1 for a bid arrival, 0 for an ask arrival.
    int side = 0;
};

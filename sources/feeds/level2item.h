#pragma once

#include <QtGlobal>

// One market maker's two sides in a listing's Level II book. A side that has
// not been quoted yet reads 0/0.
struct Level2Item
{
    float bidPrice = 0;
    qint32 bidSize = 0;
    float askPrice = 0;
    qint32 askSize = 0;
};

/*
 * Holds the kinds' short names and tells which kinds share the price or volume pane.
 */
#include "ti.h"

const char *const TI_TYPE_TO_STR[16] = {"MPA", "MVA", "EMA", "RSI", "MACD", "MM",  "BB",  "SO",
                                        "SSO", "VWAP", "PPO", "PP",  "PDC",  "ICH", "FR", "SAR"};
// Lookups index by kind, so SAR, number 15, has to stay the last: 15 + 1 names.
static_assert(sizeof(TI_TYPE_TO_STR) / sizeof(TI_TYPE_TO_STR[0]) == TI::SAR + 1, "one short name per kind");

TI::TI(QObject *parent)
    : QObject(parent)
{
}

TI::~TI() = default;

bool TI::hasOwnPane(int type)
{
    switch (type) {
    case MPA:
    case MVA:
    case EMA:
    case BB:
    case VWAP:
    case PP:
    case PDC:
    case ICH:
    case FR:
    case SAR:
        return false;
    default:
        return true;
    }
}

#pragma once

#include <QTime>

// Market hours, New York time.
const QTime PRE_MARKET_START_TIME(4, 0, 0);
const QTime TRADING_HOURS_START_TIME(9, 30, 0);
const QTime AFTER_HOURS_START_TIME(16, 0, 0);
const QTime AFTER_HOURS_END_TIME(20, 0, 0);

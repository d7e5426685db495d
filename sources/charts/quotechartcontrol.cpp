/*
 * A painted item whose paint() leaves the painter untouched.
 */
#include "quotechartcontrol.h"

struct QuoteChartControl::Impl
{
};

QuoteChartControl::QuoteChartControl(QQuickItem *parent)
    : QQuickPaintedItem(parent)
    , d(std::make_unique<Impl>())
{
    setFlag(ItemHasContents, true);
}

// Defaulted here, where Impl is complete: unique_ptr cannot delete an incomplete type.
QuoteChartControl::~QuoteChartControl() = default;

void QuoteChartControl::paint(QPainter *)
{
}

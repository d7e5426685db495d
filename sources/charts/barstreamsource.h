#pragma once

#include <vector>

// The bar series that the price and volume renderers draw: five parallel
// vectors, one element per bar, in time order. The chart view implements it;
// the renderers read the vectors in place at every paint and never keep them.
class BarStreamSource
{
public:
    virtual ~BarStreamSource() = default;

    virtual const std::vector<float> &openStream() const = 0;
    virtual const std::vector<float> &closeStream() const = 0;
    virtual const std::vector<float> &minStream() const = 0; // lows
    virtual const std::vector<float> &maxStream() const = 0; // highs
    virtual const std::vector<float> &volumeStream() const = 0;
};

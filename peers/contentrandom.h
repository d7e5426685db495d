#pragma once

#include <QtGlobal>

#include <initializer_list>

// Stateless hashing for the made-up market and its content: every figure is
// a pure function of the seed and what it describes, so any thread can
// recompute any part of it without shared state.
namespace ContentRandom {

inline quint64 mix(quint64 x)
{
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

inline quint64 hash(quint64 seed, std::initializer_list<quint64> parts)
{
    quint64 h = mix(seed);
    for (const quint64 part : parts)
        h = mix(h ^ part);
    return h;
}

// Uniform in [0, 1).
inline double unit(quint64 h)
{
    return double(h >> 11) * (1.0 / 9007199254740992.0);
}

// Uniform in [low, high].
inline qint64 between(quint64 h, qint64 low, qint64 high)
{
    return low + qint64(h % quint64(high - low + 1));
}

} // namespace ContentRandom

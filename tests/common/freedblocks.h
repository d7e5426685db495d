#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

// Takes the heap blocks of about `size` bytes that were given back last (the
// allocator hands those out first) and fills them with set bits, which no
// live object holds: a NaN in every float, a pointer that faults. Code that
// goes on using an object freed just before then fails at once, where it
// would otherwise read what the object left behind. The blocks stay taken
// while this lives.
class FreedBlocks
{
public:
    explicit FreedBlocks(std::size_t size)
    {
        for (std::size_t bytes = size > 16 ? size - 16 : 1; bytes <= size + 64; bytes += 8) {
            for (int i = 0; i < 4; ++i) {
                m_blocks.emplace_back(new unsigned char[bytes]);
                std::memset(m_blocks.back().get(), 0xff, bytes);
            }
        }
    }

private:
    std::vector<std::unique_ptr<unsigned char[]>> m_blocks;
};

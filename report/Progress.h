// How long work tells how far it got.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>

namespace orvanel::report {

// Long work reports how far it got; false asks it to stop.
using Progress = std::function<bool(std::size_t done, std::size_t total)>;

// Work over every account asks its progress once every so many accounts: often enough for
// "Cancelar" to answer at once, seldom enough to cost nothing.
inline constexpr std::size_t kProgressEvery = 512;

// The progress of one of parts equal steps of a work (part from 0), told as the whole's.
inline Progress PartOf(const Progress& whole, std::size_t part, std::size_t parts) {
    if (!whole) return {};
    return [whole, part, parts](std::size_t done, std::size_t total) {
        return whole(part * total + std::min(done, total), parts * total);
    };
}

}  // namespace orvanel::report

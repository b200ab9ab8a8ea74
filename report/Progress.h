// How long work tells how far it got.
#pragma once

#include <cstddef>
#include <functional>

namespace orvanel::report {

// Long work reports how far it got; false asks it to stop.
using Progress = std::function<bool(std::size_t done, std::size_t total)>;

// Work over every account asks its progress once every so many accounts: often enough for
// "Cancelar" to answer at once, seldom enough to cost nothing.
inline constexpr std::size_t kProgressEvery = 512;

}  // namespace orvanel::report

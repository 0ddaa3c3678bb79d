/*
 * Scores the mistyped option against each known one with a full edit-distance table and keeps the
 * lowest score within both limits, so a tie goes to the option listed first.
 */
#include "apps/option_suggestion.h"

#include <algorithm>
#include <cstddef>

namespace pairscreen {
namespace {

// Levenshtein distance, with a swap of two neighbours counted as one edit ("--tpo").
std::size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
      // Without this step "--tpo" would be two edits from "--top", too many for so short a name.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

}  // namespace

std::string NearestOption(const std::string& given, const std::vector<std::string>& known) {
  std::string nearest;
  std::size_t best = 3;
  for (const std::string& option : known) {
    const std::size_t distance = EditDistance(given, option);
    // The leading "--" does not count: for --top, 2 * 1 < 3 accepts one edit. The unsigned
    // subtraction needs entries of two characters or more.
    if (distance < best && 2 * distance < option.size() - 2) {
      best = distance;
      nearest = option;
    }
  }
  return nearest;
}

}  // namespace pairscreen

#pragma once
// A screened tile as it travels between processes and files: its index in the plan and
// what the screener found (with the table of each recorded pair when the run keeps them).

#include <array>
#include <cstdint>
#include <vector>

#include "core/genotype_types.h"
#include "exec/byte_codec.h"
#include "screen/pair_screener.h"

namespace pairscreen {

struct ScreenedTile {
  std::int64_t index = -1;
  TileResult result;
};

void EncodeTile(ByteWriter& out, const ScreenedTile& tile);
// Throws ByteFormatError on bytes that are not a tile.
ScreenedTile DecodeTile(ByteReader& in);

}  // namespace pairscreen

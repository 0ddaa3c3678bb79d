/*
 * Turns a screened tile into bytes and back as two integers and seven vectors in a fixed order.
 * The bytes carry no field names, so the encoder and the decoder must name the same fields, with
 * the same types, in the same order.
 */
#include "exec/screened_tile.h"

#include <zlib.h>

namespace pairscreen {

std::uint32_t Checksum(const char* data, std::size_t size) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes the length as a uInt, so the data goes through in chunks of at most 1 GiB, each
  // continuing the running CRC: 2.5 GiB takes three calls.
  while (size > 0) {
    const uInt chunk = static_cast<uInt>(size < (1u << 30) ? size : (1u << 30));
    crc = crc32(crc, reinterpret_cast<const Bytef*>(data), chunk);
    data += chunk;
    size -= chunk;
  }
  return static_cast<std::uint32_t>(crc);
}

void EncodeTile(ByteWriter& out, const ScreenedTile& tile) {
  out.Put(tile.index);
  out.Put(tile.result.pairsTested);
  out.PutVector(tile.result.rowEnd);
  out.PutVector(tile.result.records);
  out.PutVector(tile.result.recordTables);
  out.PutVector(tile.result.topCandidates);
  out.PutVector(tile.result.sampledLogPFull);
  out.PutVector(tile.result.sampledLogPInteraction);
  out.PutVector(tile.result.followUps);
}

ScreenedTile DecodeTile(ByteReader& in) {
  ScreenedTile tile;
  tile.index = in.Get<std::int64_t>();
  tile.result.pairsTested = in.Get<std::int64_t>();
  tile.result.rowEnd = in.GetVector<std::uint32_t>();
  tile.result.records = in.GetVector<PairRecord>();
  tile.result.recordTables = in.GetVector<std::array<std::int32_t, kPairTableSize>>();
  tile.result.topCandidates = in.GetVector<TopPairs::Entry>();
  tile.result.sampledLogPFull = in.GetVector<double>();
  tile.result.sampledLogPInteraction = in.GetVector<double>();
  tile.result.followUps = in.GetVector<TablePair>();
  // One table per record, or one per stratum of each record.
  if (!tile.result.recordTables.empty() &&
      (tile.result.records.empty() || tile.result.recordTables.size() % tile.result.records.size() != 0)) {
    // Ten records with 30 tables pass as three strata each; 25 tables end here. Testing for no
    // records first keeps the modulo from dividing by zero.
    throw ByteFormatError("a tile's tables do not match its records");
  }
  if (!tile.result.sampledLogPInteraction.empty() &&
      tile.result.sampledLogPInteraction.size() != tile.result.sampledLogPFull.size()) {
    throw ByteFormatError("a tile's sampled interaction p-values do not match its sampled pairs");
  }
  return tile;
}

}  // namespace pairscreen

// The process group of pairscreen-mpi: the ranks of MPI_COMM_WORLD.

#include <mpi.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <thread>

#include "core/run_error.h"
#include "exec/rank_group.h"

namespace pairscreen {
namespace {

// How long a failed rank other than the first waits for the first to end the job.
constexpr auto kFirstRankGrace = std::chrono::seconds(2);
// How long the abort may take before this process ends itself.
constexpr unsigned kAbortSeconds = 10;

// Messages are sent in pieces that MPI's int counts can hold.
constexpr std::int64_t kPieceBytes = std::int64_t{1} << 30;

class MpiRanks final : public RankGroup {
 public:
  MpiRanks() {
    MPI_Comm_rank(MPI_COMM_WORLD, &rank_);
    MPI_Comm_size(MPI_COMM_WORLD, &size_);
  }
  int rank() const override { return rank_; }
  int size() const override { return size_; }

  std::vector<std::string> GatherToFirst(const std::string& bytes) override {
    std::int64_t mine = static_cast<std::int64_t>(bytes.size());
    std::vector<std::int64_t> sizes(rank_ == 0 ? size_ : 0);
    MPI_Gather(&mine, 1, MPI_INT64_T, sizes.data(), 1, MPI_INT64_T, 0, MPI_COMM_WORLD);
    std::vector<std::string> all;
    if (rank_ != 0) {
      for (std::int64_t sent = 0; sent < mine; sent += kPieceBytes) {
        const int piece = static_cast<int>(std::min(kPieceBytes, mine - sent));
        MPI_Send(bytes.data() + sent, piece, MPI_BYTE, 0, 0, MPI_COMM_WORLD);
      }
      return all;
    }
    all.resize(static_cast<std::size_t>(size_));
    all[0] = bytes;
    for (int r = 1; r < size_; ++r) {
      all[r].resize(static_cast<std::size_t>(sizes[r]));
      for (std::int64_t got = 0; got < sizes[r]; got += kPieceBytes) {
        const int piece = static_cast<int>(std::min(kPieceBytes, sizes[r] - got));
        MPI_Recv(all[r].data() + got, piece, MPI_BYTE, r, 0, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
      }
    }
    return all;
  }

 protected:
  int LowestFailedRank(bool failed) override {
    const int mine = failed ? rank_ : size_;
    int lowest = size_;
    MPI_Allreduce(&mine, &lowest, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD);
    return lowest < size_ ? lowest : -1;
  }

 private:
  int rank_ = 0;
  int size_ = 1;
};

MpiRanks* ranks = nullptr;

}  // namespace

ProcessRanks::ProcessRanks(int& argc, char**& argv) {
  int provided = 0;
  if (MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided) != MPI_SUCCESS) {
    throw RunError("MPI could not be started");
  }
  ranks = new MpiRanks();
  SetRankGroup(ranks);
}

void ProcessRanks::YieldToFirstRank() const {
  if (ranks == nullptr || ranks->size() < 2 || ranks->rank() == 0) return;
  std::this_thread::sleep_for(kFirstRankGrace);
}

void ProcessRanks::EndAll(int status) const {
  if (ranks == nullptr || ranks->size() < 2) return;
  // Should the abort itself stall (seen once on a loaded machine), the alarm ends this
  // process, which mpirun takes as the end of the job too.
  ::alarm(kAbortSeconds);
  MPI_Abort(MPI_COMM_WORLD, status);
}

ProcessRanks::~ProcessRanks() {
  SetRankGroup(nullptr);
  delete ranks;
  MPI_Finalize();
}

}  // namespace pairscreen

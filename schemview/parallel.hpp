// The work a drawing spreads over the machine's cores (--jobs): the sheets of
// an atlas are prepared and printed each on its own, so that their work can
// run side by side while the result stays the one a single worker gives.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace schemview {

// `jobs` workers, or one per core where `jobs` is 0; never more than `most`
// (no more workers than tasks) and never fewer than one.
std::size_t worker_count(int jobs, std::size_t most);

// task(k) for every k below `count`, each once and in no set order, on
// worker_count(jobs, count) threads (the calling one among them); returns
// when all are done. What a task throws is thrown again here, once the others
// have ended.
void for_each_index(int jobs, std::size_t count, const std::function<void(std::size_t)>& task);

// What a task made in a child process: its bytes, or why there are none.
struct Made {
  std::optional<std::string> bytes;
  std::string error;  // UTF-8, when bytes is empty
};

// task(k, out) for every k below `count`, each in a child process of its own,
// at most worker_count(jobs, count) at a time, and, where `memory` is given
// (the bytes each task is expected to take), only as many at a time as fit
// within `budget` bytes together (one always runs). The task puts its bytes
// in `out` and returns true, or its complaint and returns false. For work in
// a library that is not safe on threads (cairo's glyph caches); the process
// must have no threads of its own running. In this process, one task after
// the other, where there is one worker or no fork (Windows).
std::vector<Made> make_in_processes(int jobs, std::size_t count,
                                    const std::function<bool(std::size_t k, std::string& out)>& task,
                                    const std::vector<std::size_t>& memory = {}, std::size_t budget = 0);

}  // namespace schemview

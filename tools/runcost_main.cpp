// runcost: what whole runs of a program cost. Starts it RUNS times, one
// after the other, with standard input from /dev/null and its output
// discarded, and prints the fastest and the median wall time of a run (from
// the start to the wait's return) and the largest resident set any run
// reached. Stops at the first run that fails.
//
//   runcost RUNS PROGRAM ARGS...     (prints "BEST_US MEDIAN_US MAX_RSS_KB")
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <vector>

#include "platform/core/program_options.h"

int main(int argc, char** argv) {
  if (const auto answered = platform::answer_program_option(argc, argv, "runcost",
        "usage: runcost RUNS PROGRAM ARGS...\n", std::cout))
    return *answered;
  if (argc < 3) {
    std::fprintf(stderr, "usage: runcost RUNS PROGRAM ARGS...\n");
    return 2;
  }
  char* end = nullptr;
  const long runs = std::strtol(argv[1], &end, 10);
  if (*end != '\0' || runs < 1 || runs > 1000000) {
    std::fprintf(stderr, "runcost: RUNS must be a number from 1 on, not %s\n", argv[1]);
    return 2;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

  std::vector<double> us;
  long max_rss_kb = 0;
  for (long r = 0; r < runs; ++r) {
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, argv[2], &actions, nullptr, argv + 2, environ);
    if (rc != 0) {
      std::fprintf(stderr, "runcost: cannot start %s: %s\n", argv[2], std::strerror(rc));
      return 1;
    }
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0) {
      if (errno != EINTR) {
        std::perror("runcost: wait4");
        return 1;
      }
    }
    const auto stop = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "runcost: %s failed (status %d) in run %ld\n", argv[2], status, r + 1);
      return 1;
    }
    us.push_back(std::chrono::duration<double, std::micro>(stop - start).count());
    max_rss_kb = std::max(max_rss_kb, usage.ru_maxrss);
  }
  posix_spawn_file_actions_destroy(&actions);
  std::sort(us.begin(), us.end());
  std::printf("%.1f %.1f %ld\n", us.front(), us[us.size() / 2], max_rss_kb);
  return 0;
}

// linerate: how fast a program sends into a socket. Makes a connected socket
// pair, starts the program with its end as descriptor 3 (and, with --stdout,
// as its standard output too), reads the other end until it closes, and
// prints the bytes received and the seconds from start to close.
//
//   linerate [--stdout] PROGRAM ARGS...      (prints "BYTES SECONDS")
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "platform/core/program_options.h"

int main(int argc, char** argv) {
  if (const auto answered = platform::answer_program_option(argc, argv, "linerate",
        "usage: linerate [--stdout] PROGRAM ARGS...\n", std::cout))
    return *answered;
  int first = 1;
  bool as_stdout = false;
  if (first < argc && std::strcmp(argv[first], "--stdout") == 0) {
    as_stdout = true;
    ++first;
  }
  if (first >= argc) {
    std::fprintf(stderr, "usage: linerate [--stdout] PROGRAM ARGS...\n");
    return 2;
  }
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    std::perror("socketpair");
    return 1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], 3);
  if (as_stdout) posix_spawn_file_actions_adddup2(&actions, fds[0], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, argv[first], &actions, nullptr, argv + first, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[0]);
  if (rc != 0) {
    std::fprintf(stderr, "linerate: cannot start %s: %s\n", argv[first], std::strerror(rc));
    return 1;
  }
  std::vector<char> buffer(1 << 16);
  long long total = 0;
  for (;;) {
    const ssize_t n = ::read(fds[1], buffer.data(), buffer.size());
    if (n > 0) {
      total += n;
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  int status = 0;
  ::waitpid(pid, &status, 0);
  std::printf("%lld %.6f\n", total, seconds);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "linerate: %s ended with status %d\n", argv[first],
                 WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    return 1;
  }
  return 0;
}

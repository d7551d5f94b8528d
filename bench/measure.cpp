// Runs a program once for the benchmark runner (run.py) and reports its wall time, exit status
// and peak resident memory. A started program inherits the resident high-water mark of the
// process that starts it, so a large parent such as the Python runner would hide a small
// program's peak; this launcher is small, and the peak it reports is the program's own.
//
//   korva_measure PROGRAM [ARGUMENT...]
//
// The program runs with standard input and standard output on /dev/null. Prints one line:
// the wall time in nanoseconds, the exit status (128 + signal number after a signal) and the
// peak resident set size in KiB.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <ctime>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: korva_measure PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  timespec start{};
  timespec end{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  pid_t pid = 0;
  int error = posix_spawn(&pid, argv[1], &actions, nullptr, argv + 1, environ);
  if (error != 0) {
    std::fprintf(stderr, "korva_measure: cannot run %s: %s\n", argv[1], std::strerror(error));
    return 2;
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) < 0) {
    std::perror("korva_measure: wait4");
    return 2;
  }
  clock_gettime(CLOCK_MONOTONIC, &end);
  long long nanoseconds =
      (end.tv_sec - start.tv_sec) * 1000000000LL + (end.tv_nsec - start.tv_nsec);
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::printf("%lld %d %ld\n", nanoseconds, code, usage.ru_maxrss);
  return 0;
}

#include "platform/forked_child.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

ChildEnd RunInForkedChild(const std::function<void()>& body) {
  pid_t child = fork();
  if (child < 0) return ChildEnd::kFailed;
  if (child == 0) {
    int status = 0;
    try {
      body();
    } catch (...) {
      status = 1;
    }
    _exit(status);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return ChildEnd::kFailed;
  }
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return ChildEnd::kKilled;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return ChildEnd::kExited;
  return ChildEnd::kFailed;
}

void KillCurrentProcess() {
  kill(getpid(), SIGKILL);
  // SIGKILL cannot be caught or ignored; should it be delayed, nothing more of this process runs.
  for (;;) pause();
}

}  // namespace platform

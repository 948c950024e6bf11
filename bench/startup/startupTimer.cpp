// Starts one program and prints, in milliseconds, the time from just before its fork to the
// moment the X server maps its top-level window of the given title, then the processor time the
// program's threads had used by that moment (steadier than the first figure on a busy machine,
// but blind to the X server's share). The window is found through MapNotify events on the root
// window (there is no window manager under Xvfb, so top-level windows are children of the
// root), which costs no polling delay. The program is then ended with SIGTERM.
//
//   startupTimer TITLE TIMEOUT_SECONDS PROGRAM [ARGUMENTS...]
//
// Exit status: 0 with the two figures on one line of standard output; 1 when the program ended or
// the timeout passed before the window was mapped; 2 on a usage or X error.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

int ignoreXErrors(Display*, XErrorEvent*) {
  // A window can be destroyed between its MapNotify and our property reads.
  return 0;
}

bool titleIs(Display* display, Window window, const std::string& title) {
  Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool same = false;
  if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count,
                         &after, &data) == Success &&
      data != nullptr && type == utf8) {
    same = title == std::string(reinterpret_cast<char*>(data), count);
  } else {
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name != nullptr) same = title == name;
    if (name != nullptr) XFree(name);
  }
  if (data != nullptr) XFree(data);
  return same;
}

// True when the window carries no _NET_WM_PID or carries the given one.
bool ownedBy(Display* display, Window window, pid_t pid) {
  Atom netPid = XInternAtom(display, "_NET_WM_PID", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool owned = true;
  if (XGetWindowProperty(display, window, netPid, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                         &after, &data) == Success &&
      data != nullptr && type == XA_CARDINAL && format == 32 && count == 1) {
    owned = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid;
  }
  if (data != nullptr) XFree(data);
  return owned;
}

// Processor time of every thread of the process so far, from the kernel's scheduler figures;
// negative when they cannot be read.
double cpuMilliseconds(pid_t pid) {
  double total = 0;
  std::error_code error;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream stat(task.path() / "schedstat");
    unsigned long long runNanoseconds = 0;
    if (!(stat >> runNanoseconds)) return -1;
    total += static_cast<double>(runNanoseconds) / 1e6;
  }
  return error ? -1 : total;
}

void endChild(pid_t child) {
  kill(child, SIGTERM);
  for (int i = 0; i < 500; ++i) {
    if (waitpid(child, nullptr, WNOHANG) == child) return;
    usleep(10000);
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fputs("usage: startupTimer TITLE TIMEOUT_SECONDS PROGRAM [ARGUMENTS...]\n", stderr);
    return 2;
  }
  const std::string title = argv[1];
  const double timeoutSeconds = std::atof(argv[2]);
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fputs("startupTimer: cannot open the X display\n", stderr);
    return 2;
  }
  XSetErrorHandler(ignoreXErrors);
  const int xFd = ConnectionNumber(display);
  fcntl(xFd, F_SETFD, fcntl(xFd, F_GETFD) | FD_CLOEXEC);
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);

  const Clock::time_point start = Clock::now();
  const pid_t child = fork();
  if (child < 0) {
    std::perror("startupTimer: fork");
    return 2;
  }
  if (child == 0) {
    execvp(argv[3], argv + 3);
    std::fprintf(stderr, "startupTimer: cannot start %s: %s\n", argv[3], std::strerror(errno));
    _exit(127);
  }

  const Clock::time_point deadline = start + std::chrono::duration_cast<Clock::duration>(
                                                 std::chrono::duration<double>(timeoutSeconds));
  for (;;) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type != MapNotify) continue;
      const Clock::time_point mapped = Clock::now();
      const Window window = event.xmap.window;
      if (!titleIs(display, window, title) || !ownedBy(display, window, child)) continue;
      const double cpu = cpuMilliseconds(child);
      std::printf("%.3f %.3f\n", std::chrono::duration<double, std::milli>(mapped - start).count(),
                  cpu);
      std::fflush(stdout);
      endChild(child);
      XCloseDisplay(display);
      return 0;
    }
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) {
      std::fprintf(stderr, "startupTimer: %s ended before mapping a window titled '%s'\n", argv[3],
                   title.c_str());
      XCloseDisplay(display);
      return 1;
    }
    if (Clock::now() >= deadline) {
      std::fprintf(stderr, "startupTimer: no window titled '%s' within %g s\n", title.c_str(),
                   timeoutSeconds);
      endChild(child);
      XCloseDisplay(display);
      return 1;
    }
    pollfd wait = {xFd, POLLIN, 0};
    poll(&wait, 1, 20);
  }
}

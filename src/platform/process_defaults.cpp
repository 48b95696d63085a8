#include "platform/process_defaults.h"

#include <malloc.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>

void apply_process_defaults() {
    ::umask(077);
    ::signal(SIGXFSZ, SIG_IGN);
    ::mallopt(M_ARENA_MAX, 1);
    // The process holds the account's bearer token and, while signing in, a password: it
    // leaves no core dump, and other processes of the user cannot read its memory. The web
    // view's own processes are started anew and keep the default.
    ::prctl(PR_SET_DUMPABLE, 0);
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
}

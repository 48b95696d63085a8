#include "platform/process_defaults.h"

#include <malloc.h>
#include <signal.h>
#include <sys/stat.h>

void apply_process_defaults() {
    ::umask(077);
    ::signal(SIGXFSZ, SIG_IGN);
    ::mallopt(M_ARENA_MAX, 1);
}

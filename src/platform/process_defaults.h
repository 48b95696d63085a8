#pragma once
// Process-wide settings made once at start, before any thread, window or library exists.

// A private file-creation mask (077), so that every file and directory made by the program or
// by a library it hosts (the web view's storage, the database's side files) is the user's
// alone whatever umask the program was started with; and SIGXFSZ ignored, so that a write past
// the file-size limit fails with EFBIG and is reported like any other failed write instead of
// ending the process. The allocator keeps one heap for all threads: with one per thread, the
// database's page cache, filled by whichever command worker read a page, ends up spread over
// several heaps between the freed remains of whole-workspace answers, and tens of MiB that no
// trim can hand back stay with the process; the per-thread caches of small blocks still spare
// the threads most of the heap's lock. The process is not dumpable and its core limit is 0:
// a crash writes no core file holding the token, and no other process of the user may read
// its memory.
void apply_process_defaults();

/* The helper's limits and its system call filter. */
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/resource.h>

/* Sets a resource limit, or exits. */
void setLimit (int resource, rlim_t soft, rlim_t hard);

/* Installs a filter (see helperfilter.c); codeArea and codeAreaSize: the one memory that may be made executable
 * (codeArea 0: none). Exits when the filter cannot be installed. */
void installFilter (int executable, int files, uintptr_t codeArea, size_t codeAreaSize);

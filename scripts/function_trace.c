// Notes which functions of a library compiled with -finstrument-functions run,
// for scripts/startup-order.py, which preloads it into the program. Each
// function is noted once, at its first entry, in a fixed table shared by all
// threads; after FUNCTION_TRACE_SECONDS a thread writes the offsets, within
// their library, of the functions of FUNCTION_TRACE_LIBRARY to
// FUNCTION_TRACE_OUTPUT, one hexadecimal number a line.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#define TRACE_TABLE_BITS 20 // room for a million functions; a start-up runs some ten thousand
#define TRACE_TABLE_SIZE (1u << TRACE_TABLE_BITS)

static _Atomic uintptr_t traced[TRACE_TABLE_SIZE];

__attribute__((no_instrument_function)) void __cyg_profile_func_enter(void *function, void *caller)
{
    (void)caller;
    const uintptr_t address = (uintptr_t)function;
    uint32_t slot = (uint32_t)(((uint64_t)(address >> 4) * 0x9E3779B97F4A7C15ull) >> (64 - TRACE_TABLE_BITS));
    for (;;) {
        uintptr_t held = atomic_load_explicit(&traced[slot], memory_order_relaxed);
        if (held == address)
            return;
        if (held == 0) {
            if (atomic_compare_exchange_strong(&traced[slot], &held, address) || held == address)
                return;
            continue; // another function took the slot first
        }
        slot = (slot + 1) & (TRACE_TABLE_SIZE - 1);
    }
}

__attribute__((no_instrument_function)) void __cyg_profile_func_exit(void *function, void *caller)
{
    (void)function;
    (void)caller;
}

__attribute__((no_instrument_function)) static void *write_trace(void *unused)
{
    (void)unused;
    const char *seconds = getenv("FUNCTION_TRACE_SECONDS");
    const char *library = getenv("FUNCTION_TRACE_LIBRARY");
    const char *output = getenv("FUNCTION_TRACE_OUTPUT");
    if (!seconds || !library || !output)
        return NULL;
    const double wait = atof(seconds);
    struct timespec pause = {(time_t)wait, (long)((wait - (double)(time_t)wait) * 1e9)};
    while (nanosleep(&pause, &pause) != 0) {
    }
    char partial[4096];
    if (snprintf(partial, sizeof partial, "%s.part", output) >= (int)sizeof partial)
        return NULL;
    FILE *file = fopen(partial, "w");
    if (!file)
        return NULL;
    for (uint32_t slot = 0; slot < TRACE_TABLE_SIZE; ++slot) {
        const uintptr_t address = atomic_load(&traced[slot]);
        Dl_info info;
        if (address && dladdr((void *)address, &info) && info.dli_fname && strstr(info.dli_fname, library))
            fprintf(file, "%lx\n", (unsigned long)(address - (uintptr_t)info.dli_fbase));
    }
    fclose(file);
    rename(partial, output); // whole or not at all, for the script that waits for it
    return NULL;
}

__attribute__((constructor, no_instrument_function)) static void start_trace_writer(void)
{
    pthread_t writer;
    if (pthread_create(&writer, NULL, write_trace, NULL) == 0)
        pthread_detach(writer);
}

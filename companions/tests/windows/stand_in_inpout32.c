/* A stand-in for the port-I/O library INPOUT32.DLL, built by this project so
   that the Windows programs can be run and tested without a parallel port.

   It exports Inp32 and Out32 with the library's signatures, undecorated
   (a 32-bit build links with --kill-at), and behaves like a viewer:
     - Out32 to the data register (888) stores the value; bit 0 runs the motor.
     - Inp32 of the status register (889) reports the zero position (bits 4
       and 5 both 0) once the motor has been on for STAND_IN_ZERO_AFTER status
       reads ("0": the drum stands at zero from the start; "never": it never
       gets there). Bits 0 to 3 and the high byte are set on purpose: the
       programs must look at bits 4 and 5 of the low byte only.
   Every call is written to the file named by STAND_IN_LOG, one line each:
     Out32 888 2
     Inp32 889 0x1230
   Identical reads in a row are folded into one line ending in " xN", so a
   polling loop does not write millions of lines.

   Built without STAND_IN_NO_INP32 / STAND_IN_NO_OUT32 it is complete; the
   variants leave one export out. */

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define DATA_REGISTER 888
#define STATUS_REGISTER 889
#define AWAY_FROM_ZERO 0x30
#define NOISE 0x120F /* high byte and bits 0..3: never to be read */

/* A variant without Inp32 leaves the read side unused. */
#define READ_SIDE __attribute__((unused))

static short data_value;
static long motor_reads READ_SIDE; /* status reads while the motor ran */
static long zero_after = 0;        /* -1: never */

static char log_path[MAX_PATH];
static short pending_address;
static short pending_value;
static long pending_count;

static void append_line(const char* line)
{
    FILE* log;
    if (!log_path[0])
        return;
    log = fopen(log_path, "a");
    if (!log)
        return;
    fputs(line, log);
    fputc('\n', log);
    fclose(log);
}

static void flush_reads(void)
{
    char line[64];
    if (pending_count == 0)
        return;
    if (pending_count == 1)
        snprintf(line, sizeof line, "Inp32 %d 0x%04X", pending_address, (unsigned short)pending_value);
    else
        snprintf(line, sizeof line, "Inp32 %d 0x%04X x%ld", pending_address, (unsigned short)pending_value,
                 pending_count);
    pending_count = 0;
    append_line(line);
}

static READ_SIDE void log_read(short address, short value)
{
    if (pending_count > 0 && (address != pending_address || value != pending_value))
        flush_reads();
    pending_address = address;
    pending_value = value;
    ++pending_count;
}

#ifndef STAND_IN_NO_INP32
__declspec(dllexport) short __stdcall Inp32(short address)
{
    short value = 0;
    if (address == DATA_REGISTER) {
        value = data_value;
    } else if (address == STATUS_REGISTER) {
        const int motor_on = (data_value & 0x01) != 0;
        int at_zero;
        if (zero_after < 0)
            at_zero = 0;
        else
            at_zero = motor_reads >= zero_after;
        if (motor_on && !at_zero)
            ++motor_reads;
        value = (short)(NOISE | (at_zero ? 0 : AWAY_FROM_ZERO));
    }
    log_read(address, value);
    return value;
}
#endif

#ifndef STAND_IN_NO_OUT32
__declspec(dllexport) void __stdcall Out32(short address, short value)
{
    char line[64];
    flush_reads();
    if (address == DATA_REGISTER)
        data_value = (short)(value & 0xFF);
    snprintf(line, sizeof line, "Out32 %d %d", address, value);
    append_line(line);
}
#endif

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    (void)instance;
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) {
        const char* path = getenv("STAND_IN_LOG");
        const char* zero = getenv("STAND_IN_ZERO_AFTER");
        if (path && strlen(path) < sizeof log_path)
            strcpy(log_path, path);
        if (zero && strcmp(zero, "never") == 0)
            zero_after = -1;
        else if (zero)
            zero_after = atol(zero);
        append_line("loaded");
    } else if (reason == DLL_PROCESS_DETACH) {
        flush_reads();
    }
    return TRUE;
}

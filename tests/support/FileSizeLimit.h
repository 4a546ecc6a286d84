#pragma once

#include <csignal>
#include <sys/resource.h>

/** Makes every file write beyond maxBytes fail, as on a full disk: a write
    that crosses the limit writes only up to it and returns a short count, the
    next one fails. Works for root too. SIGXFSZ is ignored while it lasts, so
    the process gets the error instead of being killed. */
struct FileSizeLimit
{
    explicit FileSizeLimit (rlim_t maxBytes)
    {
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        getrlimit (RLIMIT_FSIZE, &saved);
        rlimit limited = saved;
        limited.rlim_cur = maxBytes;
        setrlimit (RLIMIT_FSIZE, &limited);
    }

    ~FileSizeLimit()
    {
        setrlimit (RLIMIT_FSIZE, &saved);
        std::signal (SIGXFSZ, previousHandler);
    }

    FileSizeLimit (const FileSizeLimit&) = delete;
    FileSizeLimit& operator= (const FileSizeLimit&) = delete;

    rlimit saved {};
    void (*previousHandler) (int) = SIG_DFL;
};

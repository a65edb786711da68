#include "db/DatabaseJob.h"

QObject *DatabaseJobDetail::callerContext()
{
    thread_local QObject context;
    return &context;
}

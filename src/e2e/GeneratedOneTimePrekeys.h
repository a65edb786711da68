#pragma once

#include "e2e/LocalOneTimePrekey.h"

#include <QList>

// A fresh batch of one-time prekeys and the id the next batch starts at.
struct GeneratedOneTimePrekeys
{
    QList<LocalOneTimePrekey> prekeys;
    quint32 nextPrekeyId = 0;
};

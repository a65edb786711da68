#pragma once

#include "protocol/TlvField.h"
#include "protocol/TlvMap.h"

#include <QByteArray>
#include <QList>

#include <initializer_list>

// The tagged-field encoding of every protocol payload: records of a 2-byte tag, a 4-byte length and
// the value, back to back, all big-endian.

// Writes the records in the given order; the caller gives each tag once.
QByteArray tlvEncode(const QList<TlvField> &fields);

// Reads a payload. Throws FormatException on a cut-off header, a value running past the end or
// a repeated tag; never returns a partial map.
TlvMap tlvDecode(const QByteArray &payload);

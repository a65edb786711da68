#pragma once

#include <QMetaType>

#include <exception>

// Test rows and signal spies that carry a failure hold it as an exception_ptr; declared here once,
// as a type may be declared only once in a translation unit.
Q_DECLARE_METATYPE(std::exception_ptr)

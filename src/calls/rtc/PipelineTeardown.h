#pragma once

#include <QCoroTask>
#include <QString>

#include <chrono>

typedef struct _GstElement GstElement;

// Stops a pipeline (state NULL) and drops the caller's reference to it off the event loop, waiting
// at most `limit`: a pipeline after an error once took minutes to stop. Its ICE agents first give
// their TURN allocations back, within at most a second more. Returns whether it stopped in time.
QCoro::Task<bool> tearDownPipeline(GstElement *pipeline, QString what,
                                   std::chrono::milliseconds limit = std::chrono::milliseconds(3000));

// Teardowns started and not yet ended, so that a test can let them finish before the process ends.
int pipelineTeardownsInFlight();

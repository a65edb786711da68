#pragma once

#include <gst/gst.h>

#include <initializer_list>

// Adds the elements to the bin and links them in order; throws RtcException when a link fails.
// The bin takes the elements over either way.
void addChain(GstBin *bin, std::initializer_list<GstElement *> elements);

// An element built from a launch description, e.g. "capsfilter caps=video/x-raw,width=320".
GstElement *parseElement(const char *description);

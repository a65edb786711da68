#include "calls/rtc/IceAgentClose.h"

#include "calls/rtc/IceAgentSetup.h"
#include "platform/Log.h"

#include <gio/gio.h>
#include <gst/gst.h>

#include <dlfcn.h>

#include <QList>

namespace {

// libnice's nice_agent_close_async(NiceAgent *, GAsyncReadyCallback, gpointer): it sends each
// TURN allocation a refresh of lifetime 0 and calls back in the caller's thread-default main
// context once the server answered or the retransmissions ran out. libnice ships no headers for
// building against here; its library is already in the process (webrtcbin's ICE plug-in loaded it),
// so the function is taken from there by its stable exported name.
using CloseAsync = void (*)(gpointer agent, GAsyncReadyCallback callback, gpointer data);

CloseAsync closeAsync()
{
    // Looked up only once an agent exists, so the library is loaded by then; GStreamer never
    // unloads a plug-in, so the handle is kept.
    static const CloseAsync function = []() -> CloseAsync {
        void *library = dlopen("libnice.so.10", RTLD_LAZY | RTLD_NOLOAD);
        return library ? reinterpret_cast<CloseAsync>(dlsym(library, "nice_agent_close_async")) : nullptr;
    }();
    return function;
}

QList<gpointer> agentsOf(GstElement *pipeline)
{
    QList<gpointer> agents;
    if (!GST_IS_BIN(pipeline)) {
        return agents;
    }
    GstIterator *webrtcbins = gst_bin_iterate_all_by_element_factory_name(GST_BIN(pipeline), "webrtcbin");
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(webrtcbins, &item) == GST_ITERATOR_OK) {
        if (gpointer agent = IceAgentSetup::niceAgent(GST_ELEMENT(g_value_get_object(&item)))) {
            agents.append(agent);
        }
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(webrtcbins);
    return agents;
}

void onReleased(GObject *, GAsyncResult *, gpointer pending)
{
    --*static_cast<int *>(pending);
}

gboolean onReleaseDeadline(gpointer expired)
{
    *static_cast<bool *>(expired) = true;
    return G_SOURCE_REMOVE;
}

} // namespace

bool IceAgentClose::releaseAll(GstElement *pipeline, std::chrono::milliseconds limit)
{
    const QList<gpointer> agents = agentsOf(pipeline);
    if (agents.isEmpty()) {
        return true;
    }
    const CloseAsync close = closeAsync();
    if (!close) {
        for (const gpointer agent : agents) {
            g_object_unref(agent);
        }
        return false;
    }
    // The answers come to a context of this call's own, iterated here until they are all in or
    // the time is up. Should the time run out first, a late answer finds its context no longer
    // iterated and is never delivered, so nothing here is touched after the return.
    GMainContext *context = g_main_context_new();
    g_main_context_push_thread_default(context);
    int pending = int(agents.size());
    for (const gpointer agent : agents) {
        close(agent, onReleased, &pending);
        g_object_unref(agent);
    }
    bool expired = false;
    GSource *deadline = g_timeout_source_new(guint(limit.count()));
    g_source_set_callback(deadline, onReleaseDeadline, &expired, nullptr);
    g_source_attach(deadline, context);
    while (pending > 0 && !expired) {
        g_main_context_iteration(context, TRUE);
    }
    g_source_destroy(deadline);
    g_source_unref(deadline);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    if (pending > 0) {
        qCInfo(logCall).noquote() << logLine(QStringLiteral("iceAgentClose timedOut"),
                                             {{QStringLiteral("pending"), pending},
                                              {QStringLiteral("ms"), qint64(limit.count())}});
    }
    return pending == 0;
}

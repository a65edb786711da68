#include "calls/rtc/IceAgentClose.h"

#include "calls/rtc/IceAgentSetup.h"
#include "platform/Log.h"

#include <gio/gio.h>
#include <gst/gst.h>

#include <dlfcn.h>

#include <QList>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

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

std::atomic<int> unfreedAgents{0};

void onAgentFreed(gpointer, GObject *)
{
    --unfreedAgents;
}

// The agents of one releaseAll call that have not confirmed yet; the caller waits on it.
struct Batch
{
    std::mutex mutex;
    std::condition_variable settled;
    int pending = 0;
};

// One agent's release, from the call that asks for it until libnice calls back.
struct Release
{
    // The caller's reference, until the release is asked for.
    gpointer agent = nullptr;
    // Where libnice runs the agent's timers and sockets: webrtcbin's own thread for as long as its
    // ICE object lives, nobody afterwards.
    GMainContext *agentContext = nullptr;
    std::shared_ptr<Batch> batch;
    gint64 startedUs = 0;
};

// One thread of the process with a main loop of its own: libnice calls back into it, and it runs
// the context of every agent whose release is still under way once webrtcbin's thread has let
// that context go. Started with the first release and kept for the life of the process.
class Releaser
{
public:
    static Releaser &instance()
    {
        // Never destroyed: a release may still be under way as the process ends.
        static Releaser *const releaser = new Releaser;
        return *releaser;
    }

    // Takes over the release; any thread.
    void start(Release *release)
    {
        g_main_context_invoke_full(_context, G_PRIORITY_DEFAULT, &Releaser::_onStart, release, nullptr);
    }

private:
    // How often the agents' contexts are looked at while releases are under way: libnice's
    // retransmissions are hundreds of milliseconds apart.
    static constexpr guint pumpIntervalMs = 20;
    // libnice gives a TURN server a few seconds; a release that has not ended long after is
    // stuck, and its context is no longer looked at.
    static constexpr gint64 givenUpUs = 60 * G_USEC_PER_SEC;

    Releaser() : _context(g_main_context_new()), _loop(g_main_loop_new(_context, FALSE))
    {
        GThread *thread = g_thread_new("ice-release", &Releaser::_run, this);
        g_thread_unref(thread);
    }

    static gpointer _run(gpointer data)
    {
        auto *self = static_cast<Releaser *>(data);
        g_main_context_push_thread_default(self->_context);
        g_main_loop_run(self->_loop);
        return nullptr;
    }

    // The rest runs on the releaser's thread.

    static gboolean _onStart(gpointer data)
    {
        auto *release = static_cast<Release *>(data);
        Releaser &self = instance();
        self._running.push_back(release);
        if (!self._pumping) {
            self._pumping = true;
            GSource *pump = g_timeout_source_new(pumpIntervalMs);
            g_source_set_callback(pump, &Releaser::_onPump, nullptr, nullptr);
            g_source_attach(pump, self._context);
            g_source_unref(pump);
        }
        // The callback comes in this thread's context, which is its default one.
        closeAsync()(release->agent, &Releaser::_onReleased, release);
        g_object_unref(std::exchange(release->agent, nullptr));
        return G_SOURCE_REMOVE;
    }

    static gboolean _onPump(gpointer)
    {
        Releaser &self = instance();
        const gint64 now = g_get_monotonic_time();
        for (auto it = self._running.begin(); it != self._running.end();) {
            Release *release = *it;
            if (now - release->startedUs > givenUpUs) {
                qCWarning(logCall).noquote() << logLine(QStringLiteral("iceAgentClose givenUp"));
                // Its callback may still come; the release stays allocated for it.
                it = self._running.erase(it);
                continue;
            }
            // What is due now, in a bounded number of steps so that no agent holds up the others.
            // Only a context that webrtcbin's thread no longer runs can be taken; while that thread
            // runs it, the release goes on there.
            for (int step = 0; release->agentContext && step < 64; ++step) {
                if (!g_main_context_iteration(release->agentContext, FALSE)) {
                    break;
                }
            }
            ++it;
        }
        if (self._running.empty()) {
            self._pumping = false;
            return G_SOURCE_REMOVE;
        }
        return G_SOURCE_CONTINUE;
    }

    static void _onReleased(GObject *, GAsyncResult *, gpointer data)
    {
        auto *release = static_cast<Release *>(data);
        {
            const std::lock_guard lock(release->batch->mutex);
            --release->batch->pending;
        }
        release->batch->settled.notify_all();
        Releaser &self = instance();
        std::erase(self._running, release);
        if (release->agentContext) {
            g_main_context_unref(release->agentContext);
        }
        delete release;
        // libnice lets go of the agent as this returns: with its webrtcbin gone, that frees it.
    }

    GMainContext *const _context;
    GMainLoop *const _loop;
    // The releaser's thread only.
    std::vector<Release *> _running;
    bool _pumping = false;
};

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
    const auto batch = std::make_shared<Batch>();
    batch->pending = int(agents.size());
    for (const gpointer agent : agents) {
        ++unfreedAgents;
        g_object_weak_ref(G_OBJECT(agent), onAgentFreed, nullptr);
        auto *release = new Release;
        release->agent = agent;
        // A plain pointer, not a reference of the caller's.
        g_object_get(agent, "main-context", &release->agentContext, nullptr);
        if (release->agentContext) {
            g_main_context_ref(release->agentContext);
        }
        release->batch = batch;
        release->startedUs = g_get_monotonic_time();
        Releaser::instance().start(release);
    }
    int pending = 0;
    {
        std::unique_lock lock(batch->mutex);
        batch->settled.wait_for(lock, limit, [&batch] { return batch->pending == 0; });
        pending = batch->pending;
    }
    if (pending > 0) {
        qCInfo(logCall).noquote() << logLine(QStringLiteral("iceAgentClose timedOut"),
                                             {{QStringLiteral("pending"), pending},
                                              {QStringLiteral("ms"), qint64(limit.count())}});
    }
    return pending == 0;
}

int IceAgentClose::agentsNotFreed()
{
    return unfreedAgents.load();
}

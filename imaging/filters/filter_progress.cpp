// One progress callback, its context and one abort flag for the whole process.
// Applications set and raise them from any thread while a filter runs on
// another, so each is an atomic; two filters running at once share them, as
// the interface says.
#include "imaging/filters/filter_progress.h"

#include <atomic>

#include "QvImageFilters.h"

namespace {

std::atomic<QvProgressCallback> g_imgProcessCallback{nullptr};
std::atomic<void*> g_imgProcessContext{nullptr};
std::atomic<bool> g_imgProcessAbort{false};

}  // namespace

void ClearImgProcessAbort() { g_imgProcessAbort.store(false); }

bool ImgProcessAbortRequested() { return g_imgProcessAbort.load(); }

void SetImgProcessingCallback(QvProgressCallback callback, void* context) {
    // The context first, so a filter that sees the new callback hands it the new context.
    g_imgProcessContext.store(context);
    g_imgProcessCallback.store(callback);
}

void ImgProcessAbort(void) { g_imgProcessAbort.store(true); }

void DoCallback(uint32_t done, uint32_t total) {
    const QvProgressCallback callback = g_imgProcessCallback.load();
    if (callback) callback(g_imgProcessContext.load(), done, total);
}

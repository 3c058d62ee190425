// The abort request of the long noise filters (DenoiseMono, DenoiseYUV), as
// they see it: cleared when one starts, tested after every pixel. The callback
// itself is reached through the exported DoCallback.
#pragma once

// Forgets an abort request made before the filter started.
void ClearImgProcessAbort();
// Whether ImgProcessAbort has been called since the last clear, from any thread.
bool ImgProcessAbortRequested();
